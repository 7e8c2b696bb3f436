# Whole-file writes on the host: replaced, journalled in place, bare in place.
kro_add_bench(disk_whole ${CMAKE_CURRENT_LIST_DIR}/disk_whole.cpp LIBS kro_platform)
