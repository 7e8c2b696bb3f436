kro_add_fuzzer(kro_gif ${CMAKE_CURRENT_LIST_DIR}/kro_gif_fuzz.cpp LIBS kro_gif_lib)
