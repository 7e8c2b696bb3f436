// What the end-to-end runs expect of a tile as it travels: its pixels as colour numbers,
// its image block bytes, and the bitmap file that TOBMP writes of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/picture_maker.h"
#include "tests/support/block.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

// A rectangle of colour numbers, row by row.
struct TilePixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> colours;
  uint8_t At(int x, int y) const { return colours[size_t(y) * size_t(width) + size_t(x)]; }
  void Set(int x, int y, uint8_t colour) { colours[size_t(y) * size_t(width) + size_t(x)] = colour; }
};

// Whether DABBLER's life-size copy, whose top left is screen pixel (459, 0), shows `tile`
// pixel for pixel on `screen` (640 x 350 colour numbers).
bool LifeSizeCopyShows(const std::vector<uint8_t>& screen, const TilePixels& tile);

// The 181 x 121 area of `picture` whose top left pixel is (x, y).
TilePixels TileFromPicture(const ScreenPicture& picture, int x, int y);
// The outermost rows and columns in `colour`, as a capture leaves them.
void DrawBorder(TilePixels& tile, uint8_t colour);
// Left and right exchanged.
void Mirror(TilePixels& tile);

// The image block of `tile`: header words, then each row as four plane rows (colour bit 3
// first), leftmost pixel in the most significant bit, unused bits 0, two zero bytes last.
Bytes EncodeBlock(const TilePixels& tile);
// The pixels of an image block; fails when the bytes are not a whole block.
::testing::AssertionResult DecodeBlock(const Bytes& block, TilePixels& tile);

struct BitmapFile {
  int width = 0;
  int height = 0;
  uint8_t table[256][3] = {};  // red, green, blue of each colour table entry
  TilePixels pixels;           // colour table indices, top row first
};
// Reads the BMP variant with the 12-byte core header and 8 bits per pixel; fails with the
// reason on any other file, or when a header field or row padding is off.
::testing::AssertionResult ReadBitmap(const Bytes& file, BitmapFile& bitmap);

// Pixel by pixel: the first difference as "(x, y): expected colour N, got colour M".
::testing::AssertionResult SameTile(const TilePixels& expected, const TilePixels& got);
