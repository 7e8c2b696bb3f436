kro_add_bench(kro_gif ${CMAKE_CURRENT_LIST_DIR}/kro_gif_bench.cpp LIBS kro_gif_lib)
# Whole kro-gif runs against ImageMagick's convert (plain program): see kro_gif_runs.cpp.
add_executable(bench_kro_gif_runs ${CMAKE_CURRENT_LIST_DIR}/kro_gif_runs.cpp)
target_link_libraries(bench_kro_gif_runs PRIVATE kro_common)
target_compile_definitions(bench_kro_gif_runs PRIVATE KRO_GIF_BINARY="$<TARGET_FILE:kro-gif>")
add_dependencies(bench_kro_gif_runs kro-gif)
set_target_properties(bench_kro_gif_runs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
