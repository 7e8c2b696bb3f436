/*
 * Builds, reads and edits blocks through one shared calculation of a pixel's byte and bit, which
 * takes the width from the block's own header, so the header must be filled in before any pixel is
 * set.
 */
#include "tests/support/block.h"

namespace {

int PlaneRowLength(int width) { return (width + 7) / 8; }

// Where pixel (x, y) keeps its bit of `plane` (0 holds colour bit 3).
size_t PixelByte(int width, int x, int y, int plane) {
  const size_t row = size_t(PlaneRowLength(width));
  // At width 181 a plane row is 23 bytes, so pixel (10, 2) in plane 1 is in byte 4 + 184 + 23 + 1
  // = 212.
  return 4 + size_t(y) * 4 * row + size_t(plane) * row + size_t(x / 8);
}

uint8_t PixelBit(int x) { return uint8_t(0x80 >> (x % 8)); }

}  // namespace

Bytes MakeBlock(int width, int height, const PixelRule& colour) {
  // 181 x 121 gives 4 + 121 * 4 * 23 + 2 = 11138 bytes; the zero fill supplies the padding bits
  // and the end bytes.
  Bytes block(4 + size_t(height) * 4 * size_t(PlaneRowLength(width)) + 2, 0);
  block[0] = uint8_t(width - 1);
  block[1] = uint8_t((width - 1) >> 8);
  block[2] = uint8_t(height - 1);
  block[3] = uint8_t((height - 1) >> 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) SetBlockPixel(block, x, y, colour(x, y));
  }
  return block;
}

int BlockWidth(const Bytes& block) { return (block[0] | block[1] << 8) + 1; }
int BlockHeight(const Bytes& block) { return (block[2] | block[3] << 8) + 1; }

uint8_t BlockPixel(const Bytes& block, int x, int y) {
  uint8_t colour = 0;
  for (int plane = 0; plane < 4; ++plane) {
    if (block[PixelByte(BlockWidth(block), x, y, plane)] & PixelBit(x)) colour |= uint8_t(8 >> plane);
  }
  return colour;
}

void SetBlockPixel(Bytes& block, int x, int y, uint8_t colour) {
  for (int plane = 0; plane < 4; ++plane) {
    uint8_t& byte = block[PixelByte(BlockWidth(block), x, y, plane)];
    // Clearing as well as setting lets a pixel be overwritten; colour bits above bit 3 are
    // ignored.
    if (colour & (8 >> plane)) byte |= PixelBit(x);
    else byte &= uint8_t(~PixelBit(x));
  }
}
