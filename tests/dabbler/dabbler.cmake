kro_add_test(dabbler_sprite_number_test ${CMAKE_CURRENT_LIST_DIR}/sprite_number_test.cpp LIBS dabbler_lib)
