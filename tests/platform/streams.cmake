kro_add_test(platform_streams_test ${CMAKE_CURRENT_LIST_DIR}/streams_test.cpp LIBS kro_platform)
