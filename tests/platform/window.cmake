kro_add_test(platform_window_test ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_close.cpp
             LIBS kro_platform)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(platform_window_test PRIVATE X11::X11 PkgConfig::SDL2)

# Whole programs whose window goes away in each way, on a private Xvfb.
kro_add_test(platform_window_gone_test ${CMAKE_CURRENT_LIST_DIR}/window_gone_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_close.cpp
             LIBS kro_e2e_support)
target_link_libraries(platform_window_gone_test PRIVATE X11::X11)
add_dependencies(platform_window_gone_test picpak snappo dabbler)
kro_add_test(platform_window_libraries_test ${CMAKE_CURRENT_LIST_DIR}/window_libraries_test.cpp LIBS kro_e2e_support)
add_dependencies(platform_window_libraries_test picpak snappo dabbler)
