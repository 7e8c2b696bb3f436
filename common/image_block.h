// The stored picture of the 16-colour screen, shared byte for byte by all three programs.
//
// Layout: word 0 = width - 1, word 1 = height - 1 (little-endian), then each pixel row
// top to bottom; a row is four plane rows of ceil(width / 8) bytes, colour bit 3 first,
// then bits 2, 1, 0; the leftmost pixel of a byte is its most significant bit. Two
// further bytes end the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/machine.h"

// Sizes of the block format.
constexpr int BlockHeaderBytes = 4;
constexpr int BlockTrailerBytes = 2;
constexpr int BlockPlanes = 4;
constexpr uint32_t BlockLengthLimit = 65535;  // the length is a 16-bit quantity

// The game's standard tile.
constexpr int TileWidth = 181;
constexpr int TileHeight = 121;
constexpr uint32_t TileBlockLength = 11138;

// Bytes of one plane row of a block `width` pixels wide.
constexpr uint32_t PlaneRowBytes(uint32_t width) { return (width + 7) / 8; }

// 6 + height * 4 * ceil(width / 8); may exceed 65535, callers that need a 16-bit length check.
constexpr uint32_t BlockLength(uint32_t width, uint32_t height) {
  return BlockHeaderBytes + BlockTrailerBytes + height * BlockPlanes * PlaneRowBytes(width);
}

static_assert(BlockLength(181, 121) == TileBlockLength);
static_assert(BlockLength(61, 41) == 1318);
static_assert(BlockLength(1, 1) == 10);

// Header words of a block in memory (at least 4 bytes must be readable).
inline uint16_t BlockWidthLess1(const uint8_t* block) { return GetWord(block); }
inline uint16_t BlockHeightLess1(const uint8_t* block) { return GetWord(block + 2); }

inline void SetBlockHeader(uint8_t* block, uint16_t widthLess1, uint16_t heightLess1) {
  PutWord(block, widthLess1);
  PutWord(block + 2, heightLess1);
}
