kro_add_test(platform_devices_test ${CMAKE_CURRENT_LIST_DIR}/devices_test.cpp LIBS kro_platform)
