# End-to-end tests: the real programs run as processes on a picture made with giflib.
find_library(KRO_E2E_GIFLIB gif REQUIRED)

add_library(kro_e2e_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picture_maker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/road.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x_session.cpp)
target_link_libraries(kro_e2e_support PUBLIC kro_test_support ${KRO_E2E_GIFLIB})

# The landscape as a GIF file, for docs/make-screenshots.sh and for trying the programs.
add_executable(kro_make_picture ${CMAKE_CURRENT_LIST_DIR}/make_picture_main.cpp)
target_link_libraries(kro_make_picture PRIVATE kro_e2e_support)
set_target_properties(kro_make_picture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kro_add_test(e2e_road_headless_test ${CMAKE_CURRENT_LIST_DIR}/road_headless_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_road_headless_test picpak snappo dabbler)

kro_add_test(e2e_kill_test ${CMAKE_CURRENT_LIST_DIR}/kill_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_kill_test picpak snappo dabbler)

# Real windows on a private Xvfb, driven with xdotool, read back with ImageMagick's import.
kro_add_test(e2e_road_window_test ${CMAKE_CURRENT_LIST_DIR}/road_window_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_road_window_test picpak snappo dabbler)

# A fast drag in DABBLER's window under Xvfb, with xdotool.
kro_add_test(e2e_drag_window_test ${CMAKE_CURRENT_LIST_DIR}/drag_window_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_drag_window_test dabbler)

kro_add_test(e2e_race_test ${CMAKE_CURRENT_LIST_DIR}/race_test.cpp LIBS kro_e2e_support picpak_lib)
add_dependencies(e2e_race_test picpak)

# Close signals reaching the programs: headless at known moments, and SNAPPO's prompt.
kro_add_test(e2e_signals_test ${CMAKE_CURRENT_LIST_DIR}/signals_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_signals_test picpak snappo dabbler)

# Close signals and a failed save in real windows on a private Xvfb.
kro_add_test(e2e_signals_window_test ${CMAKE_CURRENT_LIST_DIR}/signals_window_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_signals_window_test picpak snappo dabbler)

# Backups that are links, FIFOs, a library beyond 4 GiB, full and inode-less tmpfs disks.
kro_add_test(e2e_hostile_files_test ${CMAKE_CURRENT_LIST_DIR}/hostile_files_test.cpp LIBS kro_e2e_support)
add_dependencies(e2e_hostile_files_test picpak)
