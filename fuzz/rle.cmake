kro_add_fuzzer(rle ${CMAKE_CURRENT_LIST_DIR}/rle.cpp LIBS picpak_lib)
