kro_add_fuzzer(journal ${CMAKE_CURRENT_LIST_DIR}/journal.cpp LIBS kro_platform)
