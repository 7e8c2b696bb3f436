// Picture files for kro-gif's tests, made in the test by the image library and giflib: a
// true-colour picture as PNG, JPEG or BMP, a GIF89a with a colour table of its own order,
// and giflib's reading of the GIF that kro-gif writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

// Three bytes a pixel, row by row from the top left.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Colour numbers (row by row) in the standard colours' RGB.
RgbPicture StandardRgbPicture(const std::vector<uint8_t>& colours, int width, int height);

// A grid of `columns` x `rows` flat cells; cell (i, j) in standard colour CellColour(i, j).
RgbPicture CellGrid(int width, int height, int columns, int rows);
uint8_t CellColour(int column, int row);

// The picture in the image library's format for `suffix`: ".png", ".jpg[Q=95]", ".bmp";
// each pixel made `zoom` x `zoom` pixels first (by the library: a large picture quickly).
Bytes EncodePicture(const RgbPicture& picture, const std::string& suffix, int zoom = 1);

// A GIF89a of colour table indices (row by row) with `table` (three bytes an entry, a
// power of two entries) and a graphic control extension that makes index `transparent`
// transparent (-1: none).
Bytes EncodeGif89a(const std::vector<uint8_t>& indices, int width, int height, const std::vector<uint8_t>& table,
                   int transparent);

// giflib's reading of a GIF file: its version, global colour table and first image.
struct GifContents {
  std::string signature;       // the first six bytes
  std::vector<uint8_t> table;  // three bytes an entry
  int width = 0;               // of the logical screen and the image (they must agree)
  int height = 0;
  std::vector<uint8_t> pixels;  // colour table indices, row by row
  std::string error;            // "" when read
};
GifContents ReadGifContents(const Bytes& file);
