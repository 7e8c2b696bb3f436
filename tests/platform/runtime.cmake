kro_add_test(runtime_test ${CMAKE_CURRENT_LIST_DIR}/runtime_test.cpp LIBS kro_platform)
