# kro-gif: its colour choice in-process, the whole program in-process into SNAPPO, and the
# installed program's refusals as a process.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KRO_TEST_VIPS REQUIRED IMPORTED_TARGET vips)
find_library(KRO_TEST_GIFLIB gif REQUIRED)

add_library(kro_gif_test_pictures STATIC ${CMAKE_CURRENT_LIST_DIR}/picture_files.cpp)
target_link_libraries(kro_gif_test_pictures PUBLIC kro_test_support PRIVATE PkgConfig::KRO_TEST_VIPS ${KRO_TEST_GIFLIB})

kro_add_test(kro_gif_colours_test ${CMAKE_CURRENT_LIST_DIR}/standard_colours_test.cpp LIBS kro_gif_lib kro_test_support)
kro_add_test(kro_gif_program_test ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
             LIBS kro_gif_lib kro_gif_test_pictures kro_e2e_support snappo_lib)
kro_add_test(kro_gif_refusal_test ${CMAKE_CURRENT_LIST_DIR}/refusal_test.cpp LIBS kro_gif_test_pictures kro_e2e_support)
add_dependencies(kro_gif_refusal_test kro-gif)
kro_add_test(kro_gif_readme_test ${CMAKE_CURRENT_LIST_DIR}/readme_test.cpp LIBS kro_gif_test_pictures kro_e2e_support)
add_dependencies(kro_gif_readme_test kro-gif picpak snappo)
target_compile_definitions(kro_gif_readme_test PRIVATE KRO_README_PATH="${PROJECT_SOURCE_DIR}/README.md")
add_test(NAME KroGifSources.IncludeNothingOfThePlatform
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sources_test.sh ${PROJECT_SOURCE_DIR})
kro_add_test(kro_gif_startup_test ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp LIBS kro_gif_test_pictures kro_e2e_support)
add_dependencies(kro_gif_startup_test kro-gif)
