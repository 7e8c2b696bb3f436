# The tests of the Windows cross build, run under wine (CMAKE_CROSSCOMPILING_EMULATOR of
# cmake/mingw-w64.cmake): GoogleTest built here from Debian's sources, the test support
# with a PNG reader of its own (there is no libpng for mingw), and every test of the tree
# that applies to Windows. The end-to-end tests run the Windows programs from the Linux
# build instead (tests/windows/wine_e2e.cmake).
set(kro_googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${kro_googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)  # brings GTest::gtest
include(GoogleTest)

set(kro_tests ${PROJECT_SOURCE_DIR}/tests)

# Tests whose fixture is the Linux host's own: a file system that tells case apart, and
# ImageMagick run through the shell.
set(kro_not_on_windows MainRoutine.AnExistingLibraryIsFoundInAnySpelling ToBmp.ImageMagickReadsTheBitmapsAsTheTilesColours)
list(JOIN kro_not_on_windows ":" kro_not_on_windows)

# As on Linux, each test's binary in tests/ and its tests run in their own scratch
# directory; gtest_discover_tests runs the binary under wine to list them.
function(kro_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kro_test_support GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE -include ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/posix_shims.h)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests DISCOVERY_TIMEOUT 120
                       TEST_FILTER "-${kro_not_on_windows}"
                       PROPERTIES ENVIRONMENT "KRO_BIN_DIR=${CMAKE_BINARY_DIR}/bin" LABELS windows)
endfunction()

add_library(kro_test_support STATIC ${kro_tests}/support/block.cpp ${kro_tests}/support/colours.cpp
            ${kro_tests}/support/scratch.cpp ${kro_tests}/support/shot.cpp ${CMAKE_CURRENT_LIST_DIR}/png_read_zlib.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tmpfile_unique.cpp)
target_include_directories(kro_test_support PRIVATE ${KRO_ZLIB_INCLUDE})
target_link_libraries(kro_test_support PUBLIC kro_platform GTest::gtest PRIVATE ${KRO_ZLIB})

# The tests that apply, by their Linux names. Left out: disk_test, screen_test,
# whole_file_test and the picpak and dabbler files tests (sockets, FIFOs, terminals through
# a pty, owners, groups, permission bits and hard links: POSIX fixtures throughout), the
# window tests (X and SDL2), the snappo tests (their GIF fixtures are made with giflib,
# which mingw lacks) and kro-gif.
set(kro_p ${kro_tests}/platform)
kro_add_test(platform_devices_test ${kro_p}/devices_test.cpp LIBS kro_platform)
kro_add_test(platform_headless_test ${kro_p}/headless_test.cpp LIBS kro_platform)
kro_add_test(runtime_test ${kro_p}/runtime_test.cpp LIBS kro_platform)
kro_add_test(platform_streams_test ${kro_p}/streams_test.cpp LIBS kro_platform)
set(kro_p ${kro_tests}/picpak)
kro_add_test(picpak_codec_test ${kro_p}/codec_test.cpp LIBS picpak_lib)
kro_add_test(picpak_exit_codes_test ${kro_p}/exit_codes_test.cpp LIBS picpak_lib)
kro_add_test(picpak_listing_test ${kro_p}/listing_test.cpp LIBS picpak_lib)
kro_add_test(picpak_maintenance_test ${kro_p}/maintenance_test.cpp LIBS picpak_lib)
kro_add_test(picpak_safety_test ${kro_p}/safety_test.cpp LIBS picpak_lib)
kro_add_test(picpak_viewing_test ${kro_p}/viewing_test.cpp LIBS picpak_lib)
kro_add_test(picpak_bitmap_test ${kro_p}/bitmap_test.cpp LIBS picpak_lib)
set(kro_p ${kro_tests}/dabbler)
add_library(dabbler_test_fixture STATIC ${kro_p}/dabbler_fixture.cpp)
target_link_libraries(dabbler_test_fixture PUBLIC dabbler_lib kro_test_support)
kro_add_test(dabbler_sprite_number_test ${kro_p}/sprite_number_test.cpp LIBS dabbler_lib)
kro_add_test(dabbler_mouse_unit_test ${kro_p}/mouse_unit_test.cpp LIBS dabbler_lib)
kro_add_test(dabbler_canvas_test ${kro_p}/canvas_test.cpp LIBS dabbler_test_fixture)
kro_add_test(dabbler_commands_test ${kro_p}/commands_test.cpp LIBS dabbler_test_fixture)
kro_add_test(dabbler_shots_test ${kro_p}/shots_test.cpp LIBS dabbler_test_fixture)
