kro_add_test(platform_window_test ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp LIBS kro_platform)
