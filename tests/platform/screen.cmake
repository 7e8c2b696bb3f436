kro_add_test(platform_screen_test ${CMAKE_CURRENT_LIST_DIR}/screen_test.cpp LIBS kro_platform)
