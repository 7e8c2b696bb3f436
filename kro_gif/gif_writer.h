// Writing a picture of colour numbers as a GIF87a file whose global colour table is the
// 16 standard colours in their standard order, so that table entry n is colour number n.
// giflib does the encoding; this takes and gives bytes only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `colours` holds width x height colour numbers 0..15, row by row. Fills `file` with the
// whole GIF87a file: logical screen and one image of width x height at (0, 0), not
// interlaced, 4 bits per pixel (minimum code size 4). "" on success, else giflib's reason.
std::string EncodeStandardGif(const std::vector<uint8_t>& colours, int width, int height, std::vector<uint8_t>& file);
