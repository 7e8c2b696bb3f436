// The project's own GIF87a encoder, for builds without giflib (the browser edition): a
// picture of colour numbers 0..15 as a whole GIF87a file whose global colour table is the
// 16 standard colours in their standard order, so that table entry n is colour number n.
// Pure: takes and gives bytes only.
#pragma once

#include <cstdint>
#include <vector>

// Largest side a GIF can state (a 16-bit field).
constexpr int GifMaxSide = 65535;

// `colours` holds width x height colour numbers row by row (only the low four bits count).
// The file has the logical screen and one image of width x height at (0, 0), not
// interlaced, 4 bits per pixel (minimum code size 4); the LZW stream starts with a clear
// code, widens its codes as the table grows and starts a new table when it is full, as
// giflib does, so the bytes are those giflib writes for the same picture. Empty when the
// sizes do not fit the format or do not match `colours`.
std::vector<uint8_t> EncodeGif87a(const std::vector<uint8_t>& colours, int width, int height);
