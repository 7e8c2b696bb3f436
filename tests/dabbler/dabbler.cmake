add_library(dabbler_test_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/dabbler_fixture.cpp)
target_link_libraries(dabbler_test_fixture PUBLIC dabbler_lib kro_test_support)

kro_add_test(dabbler_sprite_number_test ${CMAKE_CURRENT_LIST_DIR}/sprite_number_test.cpp LIBS dabbler_lib)
kro_add_test(dabbler_mouse_unit_test ${CMAKE_CURRENT_LIST_DIR}/mouse_unit_test.cpp LIBS dabbler_lib)
kro_add_test(dabbler_canvas_test ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp LIBS dabbler_test_fixture)
kro_add_test(dabbler_commands_test ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp LIBS dabbler_test_fixture)
kro_add_test(dabbler_shots_test ${CMAKE_CURRENT_LIST_DIR}/shots_test.cpp LIBS dabbler_test_fixture)
kro_add_test(dabbler_files_test ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp LIBS dabbler_test_fixture)
