find_library(KRO_GIFLIB gif REQUIRED)  # giflib: test-only, writes and cross-checks the fixtures

add_library(snappo_test_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/gif_fixture.cpp)
target_link_libraries(snappo_test_fixture PUBLIC snappo_gif_memory kro_test_support ${KRO_GIFLIB})

kro_add_test(snappo_decoder_test ${CMAKE_CURRENT_LIST_DIR}/decoder_test.cpp LIBS snappo_test_fixture)
kro_add_test(snappo_program_test ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp LIBS snappo_test_fixture)
kro_add_test(snappo_files_test ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp LIBS snappo_test_fixture)
kro_add_test(snappo_floor_test ${CMAKE_CURRENT_LIST_DIR}/floor_test.cpp ${PROJECT_SOURCE_DIR}/bench/snappo_floor.cpp
             LIBS snappo_test_fixture)
