// Image blocks made and read pixel by pixel from the layout as it is written down, with
// none of the code under test (common/image_block.h included): a fault in the programs'
// block arithmetic cannot hide behind the same fault here. Used by every test and by the
// benchmarks that need tiles.
//
// The layout: word 0 = width - 1, word 1 = height - 1, low byte first; then each pixel
// row top to bottom as four plane rows of ceil(width / 8) bytes, colour bit 3 first; the
// leftmost pixel of a byte in its top bit; unused bits 0; two zero bytes end the block.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

using Bytes = std::vector<uint8_t>;
using PixelRule = std::function<uint8_t(int x, int y)>;  // 0-based pixel -> colour number 0..15

Bytes MakeBlock(int width, int height, const PixelRule& colour);

// The header's size, and one pixel read or set; the block must hold the pixel.
int BlockWidth(const Bytes& block);
int BlockHeight(const Bytes& block);
uint8_t BlockPixel(const Bytes& block, int x, int y);
void SetBlockPixel(Bytes& block, int x, int y, uint8_t colour);
