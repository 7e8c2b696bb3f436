find_library(KRO_BENCH_GIFLIB gif REQUIRED)  # giflib: the decoder SNAPPO is measured against
kro_add_bench(snappo_decode ${CMAKE_CURRENT_LIST_DIR}/snappo_decode.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp
              LIBS snappo_gif_memory ${KRO_BENCH_GIFLIB})
kro_add_bench(snappo_idle ${CMAKE_CURRENT_LIST_DIR}/snappo_idle.cpp ${PROJECT_SOURCE_DIR}/tests/snappo/gif_fixture.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/colours.cpp
              LIBS snappo_gif_memory ${KRO_BENCH_GIFLIB})
