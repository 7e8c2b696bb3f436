// Pictures for the end-to-end runs: a 640 x 350 landscape in the 16 standard colours
// (sky, sun, mountains, lake, hills, a house and trees, with dithered shading) and its
// GIF87a file written by giflib, as a user's paint program would have saved it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int PictureWidth = 640;
constexpr int PictureHeight = 350;

// One colour number per pixel, row by row from the top left.
struct ScreenPicture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(PictureWidth) * PictureHeight, 0);
  uint8_t At(int x, int y) const { return pixels[size_t(y) * PictureWidth + size_t(x)]; }
  void Set(int x, int y, uint8_t colour) {
    if (x >= 0 && x < PictureWidth && y >= 0 && y < PictureHeight)
      pixels[size_t(y) * PictureWidth + size_t(x)] = colour;
  }
};

// The landscape; `variant` shifts the scene (sun, house, trees) so several different
// pictures can be made.
ScreenPicture MakeLandscape(int variant = 0);

// The GIF87a file of `picture`: global colour table of the 16 standard colours (entry n is
// colour number n), minimum code size 4, not interlaced. "" on success, else the reason.
std::string WriteGif87a(const std::string& path, const ScreenPicture& picture);

// giflib's own decoding of a 640 x 350 GIF file into colour numbers (colour table
// indices). "" on success, else the reason.
std::string ReadGif(const std::string& path, ScreenPicture& picture);
