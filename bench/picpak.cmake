kro_add_bench(picpak_codec ${CMAKE_CURRENT_LIST_DIR}/picpak_codec.cpp LIBS picpak_lib)
kro_add_bench(picpak_runs ${CMAKE_CURRENT_LIST_DIR}/picpak_runs.cpp LIBS picpak_lib)
