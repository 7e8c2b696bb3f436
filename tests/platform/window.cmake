kro_add_test(platform_window_test ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_close.cpp
             LIBS kro_platform)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(platform_window_test PRIVATE X11::X11 PkgConfig::SDL2)
