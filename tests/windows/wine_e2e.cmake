# The end-to-end tests once more, on the Windows programs under wine: the same test
# binaries, with KRO_BIN_DIR naming scripts that run picpak.exe, snappo.exe and dabbler.exe
# of the cross build in KRO_WINDOWS_BIN_DIR (tools/run-tests.sh sets it, and makes the wine
# prefix and keeps its server warm). Tests named wine.<suite>.<test>.
set(KRO_WINDOWS_BIN_DIR "" CACHE PATH "bin/ of the Windows cross build, for the end-to-end tests under wine")
if(CMAKE_CROSSCOMPILING OR NOT KRO_WINDOWS_BIN_DIR)
  return()
endif()
find_program(KRO_WINE NAMES wine64 PATHS /usr/lib/wine REQUIRED)
set(KRO_WINE_PREFIX "${KRO_WINDOWS_BIN_DIR}/../wineprefix" CACHE PATH "the wine prefix of the tests under wine")
set(kro_wine_bin ${CMAKE_BINARY_DIR}/wine-bin)
foreach(KRO_PROGRAM picpak snappo dabbler)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_program.sh.in ${kro_wine_bin}/${KRO_PROGRAM} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endforeach()

# What does not apply: the release test reads the Linux build's programs; the test of a
# run that waits holds the lock the Linux way (flock on the library); runs that reach one
# library through links from two directories (the Windows lock is the directory's); the
# kill tests of rewrites in place (Windows has no redo journal yet); wine 8.0 itself cannot
# start a program with a standard descriptor closed (its server and the new process wait
# on each other for good); and a window as tall as the X screen, which wine does not take.
set(kro_wine_filter "-PicpakRace.ARunThatMustWaitSaysSoOnTheConsoleAndThenDoesItsWork")
string(APPEND kro_wine_filter ":PicpakRace.RunsThatReachTheLibraryByDifferentWaysTakeTurnsToo")
string(APPEND kro_wine_filter ":*InPlace:ClosedStandardStream.*")
foreach(test e2e_road_headless_test e2e_kill_test e2e_race_test e2e_streams_test)
  gtest_discover_tests(${test} TEST_PREFIX "wine." WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests DISCOVERY_TIMEOUT 60
                       TEST_FILTER "${kro_wine_filter}" PROPERTIES ENVIRONMENT "KRO_BIN_DIR=${kro_wine_bin}" LABELS wine)
endforeach()
# The windows' tests one at a time: wine's desktop process serves one display at once.
foreach(test e2e_road_window_test e2e_drag_window_test)
  gtest_discover_tests(${test} TEST_PREFIX "wine." WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests DISCOVERY_TIMEOUT 60
                       TEST_FILTER "-*/Tall" PROPERTIES ENVIRONMENT "KRO_BIN_DIR=${kro_wine_bin}" LABELS wine
                       RESOURCE_LOCK wine_display)
endforeach()

# Closing a window the Windows way (Alt+F4, WM_CLOSE), on the Windows program only.
add_executable(wine_close_test ${CMAKE_CURRENT_LIST_DIR}/wine_close_test.cpp)
target_link_libraries(wine_close_test PRIVATE kro_e2e_support GTest::gtest GTest::gtest_main)
set_target_properties(wine_close_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(wine_close_test TEST_PREFIX "wine." WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                     DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "KRO_BIN_DIR=${kro_wine_bin}" LABELS wine
                     RESOURCE_LOCK wine_display)

# Names outside ASCII in folders, drives, scripts and shots, on the Windows programs only.
add_executable(wine_names_test ${CMAKE_CURRENT_LIST_DIR}/wine_names_test.cpp)
target_link_libraries(wine_names_test PRIVATE kro_e2e_support GTest::gtest GTest::gtest_main)
set_target_properties(wine_names_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(wine_names_test TEST_PREFIX "wine." WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                     DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "KRO_BIN_DIR=${kro_wine_bin}" LABELS wine)
