// The screen as a PNG file's bytes, for the headless `shot`. libpng is loaded from the
// system at the first shot, so runs that take none never map it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"

// The screen as an 8-bit RGB PNG in the standard colours; false with `error` saying why.
bool EncodeScreenPng(const uint8_t (&pixels)[ScreenHeight][ScreenWidth], std::vector<uint8_t>& png, std::string& error);
