# The platform on Windows: the shared files of platform/ plus win32/*.cpp, which stand in
# for the files that speak to a POSIX host, SDL2 or libpng. A host file added to
# platform/ goes into this list, with its sibling in win32/.
set(kro_posix_host_files
  close_signals.cpp
  disk_journal.cpp
  disk_lock.cpp
  disk_replace.cpp
  whole_file.cpp
  host_files.cpp
  host_process.cpp
  png_writer.cpp
  window_library.cpp
  window_sdl.cpp)
foreach(posix_file ${kro_posix_host_files})
  list(REMOVE_ITEM platform_sources ${CMAKE_CURRENT_SOURCE_DIR}/${posix_file})
endforeach()
file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
list(APPEND win32_sources ${CMAKE_CURRENT_SOURCE_DIR}/standalone/png_writer.cpp)  # zlib's PNG
add_library(kro_platform STATIC ${platform_sources} ${win32_sources})
# zlib (libz-mingw-w64-dev) for the shot's PNG, linked in whole: the programs need no DLL
# but the system's.
find_library(KRO_ZLIB NAMES libz.a z REQUIRED)
find_path(KRO_ZLIB_INCLUDE zlib.h REQUIRED)
target_include_directories(kro_platform PRIVATE ${KRO_ZLIB_INCLUDE})
target_link_libraries(kro_platform PUBLIC kro_common PRIVATE ${KRO_ZLIB} PUBLIC gdi32 user32 advapi32)
# Windows knows no disk quota errno: a value errno never holds keeps the shared mapping whole.
target_compile_definitions(kro_platform PUBLIC EDQUOT=-1 _CRT_RAND_S WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE
                                               _WIN32_WINNT=0x0A00)
