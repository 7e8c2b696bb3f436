kro_add_test(picpak_codec_test ${CMAKE_CURRENT_LIST_DIR}/codec_test.cpp LIBS picpak_lib)
