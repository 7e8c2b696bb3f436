kro_add_test(picpak_exit_codes_test ${CMAKE_CURRENT_LIST_DIR}/exit_codes_test.cpp LIBS picpak_lib)
