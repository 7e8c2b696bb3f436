kro_add_fuzzer(snappo_capture ${CMAKE_CURRENT_LIST_DIR}/snappo_capture.cpp LIBS snappo_lib)
