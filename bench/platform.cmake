kro_add_bench(platform ${CMAKE_CURRENT_LIST_DIR}/platform_bench.cpp LIBS kro_platform)
