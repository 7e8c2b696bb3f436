# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix flavour of the compiler brings std::thread and friends; everything is linked
# statically, so the programs need nothing but the system's own DLLs. Tests run under wine
# (CMAKE_CROSSCOMPILING_EMULATOR), each binary as the Windows program it is.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kro_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kro_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kro_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kro_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kro_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine runs the tests: a private prefix in the build tree, its own messages off. The prefix
# is made by the first run; tools/run-tests.sh makes it once and keeps a server warm.
find_program(KRO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KRO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${KRO_WINE})
endif()
