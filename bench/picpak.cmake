kro_add_bench(picpak_codec ${CMAKE_CURRENT_LIST_DIR}/picpak_codec.cpp LIBS picpak_lib)
kro_add_bench(picpak_runs ${CMAKE_CURRENT_LIST_DIR}/picpak_runs.cpp LIBS picpak_lib)
kro_add_bench(picpak_viewing ${CMAKE_CURRENT_LIST_DIR}/picpak_viewing.cpp ${PROJECT_SOURCE_DIR}/tests/support/block.cpp
              LIBS picpak_lib)
target_compile_definitions(bench_picpak_viewing PRIVATE PICPAK_BINARY="$<TARGET_FILE:picpak>")
add_dependencies(bench_picpak_viewing picpak)
