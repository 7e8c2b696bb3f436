# The platform in the browser (emscripten): the shared files of platform/ plus web/*.cpp,
# which stand in for the files that speak to SDL2, libpng or the process's terminal. The
# page (web/ at the top) shows the screen, queues the DOM events and keeps standard input.
set(kro_web_replaced_files
  close_signals.cpp
  host_process.cpp
  png_writer.cpp
  window_library.cpp
  window_sdl.cpp)
foreach(replaced ${kro_web_replaced_files})
  list(REMOVE_ITEM platform_sources ${CMAKE_CURRENT_SOURCE_DIR}/${replaced})
endforeach()
file(GLOB web_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
add_library(kro_platform STATIC ${platform_sources} ${web_sources})
target_link_libraries(kro_platform PUBLIC kro_common)
