# The browser edition's bench (bench/web_bench.js, a node script over headless Chromium)
find_library(KRO_BENCH_GIFLIB gif REQUIRED)
# takes the start-up bench's picture from this helper and compares with these programs.
add_executable(bench_web_picture ${CMAKE_CURRENT_LIST_DIR}/web_picture.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp)
target_link_libraries(bench_web_picture PRIVATE snappo_gif_memory ${KRO_BENCH_GIFLIB})
add_dependencies(bench_web_picture snappo)
set_target_properties(bench_web_picture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
