kro_add_fuzzer(platform_script ${CMAKE_CURRENT_LIST_DIR}/platform_script_fuzz.cpp LIBS kro_platform)
kro_add_fuzzer(platform_block ${CMAKE_CURRENT_LIST_DIR}/platform_block_fuzz.cpp LIBS kro_platform)
