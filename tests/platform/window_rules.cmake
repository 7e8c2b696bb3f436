# The presentations' shared rules: the view's geometry and the key table (pure code).
kro_add_test(platform_view_geometry_test ${CMAKE_CURRENT_LIST_DIR}/view_geometry_test.cpp LIBS kro_platform)
kro_add_test(platform_key_table_test ${CMAKE_CURRENT_LIST_DIR}/key_table_test.cpp LIBS kro_platform)
# Only SDL's header, for its keycodes (set by window.cmake, read before this file).
target_include_directories(platform_key_table_test PRIVATE ${SDL2_INCLUDE_DIRS})
