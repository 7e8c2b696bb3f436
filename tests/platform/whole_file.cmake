kro_add_test(whole_file_test ${CMAKE_CURRENT_LIST_DIR}/whole_file_test.cpp LIBS kro_platform)
