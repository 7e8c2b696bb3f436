// Reading a headless `shot` back: the PNG as 640 x 350 colour numbers, matched exactly
// against the 16 standard colours, and a pixel-by-pixel comparison of two screens.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/colours.h"

constexpr int ShotWidth = 640;
constexpr int ShotHeight = 350;

// Colour numbers 0..15, row by row from the top left: colours[y * ShotWidth + x].
using ScreenColoursGrid = std::vector<uint8_t>;

// Any 8-bit PNG as RGB bytes (three per pixel, row by row); false with `error` otherwise.
bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string& error);

// The colour number of an RGB value among the 16 standard colours; -1 for any other.
int StandardColourNumber(uint8_t r, uint8_t g, uint8_t b);

// Loads a shot; fails (with the reason) unless it is 640 x 350 and every pixel is exactly
// one of the 16 standard colours.
::testing::AssertionResult LoadShot(const std::string& path, ScreenColoursGrid& colours);

// Compares two screens pixel by pixel: the first differing pixel "(x, y): expected N, got M"
// and how many differ.
::testing::AssertionResult SameScreen(const ScreenColoursGrid& expected, const ScreenColoursGrid& got);

inline uint8_t ShotPixel(const ScreenColoursGrid& colours, int x, int y) { return colours[size_t(y) * ShotWidth + x]; }
