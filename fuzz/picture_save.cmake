kro_add_fuzzer(picture_save ${CMAKE_CURRENT_LIST_DIR}/picture_save.cpp LIBS dabbler_lib)
