kro_add_test(picpak_listing_test ${CMAKE_CURRENT_LIST_DIR}/listing_test.cpp LIBS picpak_lib)
kro_add_test(picpak_maintenance_test ${CMAKE_CURRENT_LIST_DIR}/maintenance_test.cpp LIBS picpak_lib)
kro_add_test(picpak_safety_test ${CMAKE_CURRENT_LIST_DIR}/safety_test.cpp LIBS picpak_lib)
