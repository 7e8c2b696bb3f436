kro_add_fuzzer(library ${CMAKE_CURRENT_LIST_DIR}/library.cpp LIBS picpak_lib)
