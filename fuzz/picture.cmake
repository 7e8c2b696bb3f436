kro_add_fuzzer(picture ${CMAKE_CURRENT_LIST_DIR}/picture_fuzz.cpp LIBS dabbler_lib)
