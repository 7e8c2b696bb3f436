# The real programs with their standard streams closed, on a full disk or a closed pipe.
kro_add_test(e2e_streams_test ${CMAKE_CURRENT_LIST_DIR}/streams_test.cpp LIBS kro_e2e_support picpak_lib)
add_dependencies(e2e_streams_test picpak dabbler)
