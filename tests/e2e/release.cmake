# A release build as users install it (KRO_TESTS=OFF) made beside the test build: its
# programs must carry no test hook.
kro_add_test(e2e_release_test ${CMAKE_CURRENT_LIST_DIR}/release_test.cpp LIBS kro_e2e_support)
target_compile_definitions(e2e_release_test PRIVATE
  KRO_CMAKE_COMMAND="${CMAKE_COMMAND}"
  KRO_SOURCE_TREE="${PROJECT_SOURCE_DIR}"
  KRO_RELEASE_BUILD_DIR="${CMAKE_BINARY_DIR}/release-check"
  KRO_CXX_COMPILER="${CMAKE_CXX_COMPILER}")
