kro_add_fuzzer(library_change ${CMAKE_CURRENT_LIST_DIR}/library_change.cpp LIBS picpak_lib)
