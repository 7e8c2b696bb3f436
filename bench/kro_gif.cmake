kro_add_bench(kro_gif ${CMAKE_CURRENT_LIST_DIR}/kro_gif_bench.cpp LIBS kro_gif_lib)
