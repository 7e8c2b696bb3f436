kro_add_test(platform_headless_test ${CMAKE_CURRENT_LIST_DIR}/headless_test.cpp LIBS kro_platform)
