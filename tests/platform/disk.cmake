kro_add_test(disk_test ${CMAKE_CURRENT_LIST_DIR}/disk_test.cpp LIBS kro_platform)
