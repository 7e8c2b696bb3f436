kro_add_test(try_close_test ${CMAKE_CURRENT_LIST_DIR}/try_close_test.cpp LIBS kro_platform)
