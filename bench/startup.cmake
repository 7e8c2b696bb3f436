# Whole-process start-up runs (plain programs, not Google Benchmark): see startup_runs.cpp
# and window_open.cpp.
add_executable(bench_do_nothing ${CMAKE_CURRENT_LIST_DIR}/do_nothing.cpp)
add_executable(bench_startup_runs ${CMAKE_CURRENT_LIST_DIR}/startup_runs.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp)
target_link_libraries(bench_startup_runs PRIVATE picpak_lib snappo_gif_memory ${KRO_BENCH_GIFLIB})
target_compile_definitions(bench_startup_runs PRIVATE PICPAK_BINARY="$<TARGET_FILE:picpak>"
                           SNAPPO_BINARY="$<TARGET_FILE:snappo>" DO_NOTHING_BINARY="$<TARGET_FILE:bench_do_nothing>")
add_dependencies(bench_startup_runs picpak snappo bench_do_nothing)
set_target_properties(bench_do_nothing bench_startup_runs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

find_package(X11 REQUIRED)
add_executable(bench_window_open ${CMAKE_CURRENT_LIST_DIR}/window_open.cpp)
target_link_libraries(bench_window_open PRIVATE picpak_lib X11::X11)
target_compile_definitions(bench_window_open PRIVATE PICPAK_BINARY="$<TARGET_FILE:picpak>")
add_dependencies(bench_window_open picpak)
set_target_properties(bench_window_open PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
