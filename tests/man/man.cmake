# The manual pages as cmake --install leaves them, read with man.
add_test(NAME ManPages.InstalledAndRendered
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/man_pages_test.sh ${CMAKE_BINARY_DIR})
