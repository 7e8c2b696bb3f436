kro_add_bench(dabbler_draw ${CMAKE_CURRENT_LIST_DIR}/dabbler_draw.cpp LIBS dabbler_lib)
kro_add_bench(dabbler_idle ${CMAKE_CURRENT_LIST_DIR}/dabbler_idle.cpp LIBS dabbler_lib)
