find_library(KRO_BENCH_GIFLIB gif REQUIRED)  # giflib: the decoder SNAPPO is measured against
kro_add_bench(snappo_decode ${CMAKE_CURRENT_LIST_DIR}/snappo_decode.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp
              LIBS snappo_gif_memory ${KRO_BENCH_GIFLIB})
kro_add_bench(snappo_idle ${CMAKE_CURRENT_LIST_DIR}/snappo_idle.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp
              LIBS snappo_gif_memory ${KRO_BENCH_GIFLIB})

# The floor of SNAPPO's work as a whole process, and SNAPPO's whole runs against it and
# against giflib (plain programs, not Google Benchmark): see snappo_runs.cpp.
add_executable(bench_snappo_floor ${CMAKE_CURRENT_LIST_DIR}/snappo_floor_main.cpp ${CMAKE_CURRENT_LIST_DIR}/snappo_floor.cpp)
add_executable(bench_snappo_runs ${CMAKE_CURRENT_LIST_DIR}/snappo_runs.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/picture_maker.cpp)
target_link_libraries(bench_snappo_runs PRIVATE snappo_gif_memory ${KRO_BENCH_GIFLIB})
target_compile_definitions(bench_snappo_runs PRIVATE SNAPPO_BINARY="$<TARGET_FILE:snappo>"
                           SNAPPO_FLOOR_BINARY="$<TARGET_FILE:bench_snappo_floor>")
add_dependencies(bench_snappo_runs snappo bench_snappo_floor)
# Linked as SNAPPO is (platform/CMakeLists.txt), so both start up alike: whole, as the
# standalone edition, or with the C++ runtime built in.
if(KRO_STANDALONE)
  target_link_options(bench_snappo_floor PRIVATE -static-pie -Wl,--gc-sections)
else()
  target_link_options(bench_snappo_floor PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
endif()
set_target_properties(bench_snappo_floor bench_snappo_runs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
