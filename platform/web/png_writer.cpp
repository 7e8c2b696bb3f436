// The browser build has no libpng to load: the headless shot, a tool of the scripted
// desktop runs, says so instead of writing a picture.
#include "platform/png_writer.h"

bool EncodeScreenPng(const uint8_t (&)[ScreenHeight][ScreenWidth], std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  error = "no PNG writer in the browser build";
  return false;
}
