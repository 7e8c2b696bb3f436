// The screen model as a PNG picture of 640 x 350 pixels in the standard colours.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen_model.h"

// An 8-bit RGB PNG of the screen's pixels; empty when encoding failed.
std::vector<uint8_t> EncodeScreenPng(const uint8_t (&pixels)[ScreenHeight][ScreenWidth]);
