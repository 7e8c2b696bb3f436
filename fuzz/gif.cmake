kro_add_fuzzer(gif ${CMAKE_CURRENT_LIST_DIR}/gif_fuzz.cpp LIBS snappo_gif_memory)
