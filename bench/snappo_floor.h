// The floor of SNAPPO's work, a yardstick for its benchmarks: the plainest fast way to turn
// a GIF file in memory into the 640 x 350 picture. The data sub-blocks are unblocked into
// one buffer and decoded with a table of start and length per code, each string copied
// from the pixels already decoded; no screen, no keyboard, no limits but the buffer's.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FloorWidth = 640;
constexpr int FloorHeight = 350;
constexpr size_t FloorPixels = size_t(FloorWidth) * FloorHeight;

struct FloorPicture {
  int width = 0;  // of the image descriptor
  int height = 0;
  bool interlaced = false;
  size_t decoded = 0;  // pixels decoded, at most width * height and FloorPixels
  // The picture's rows in picture order, FloorWidth bytes apart; a picture wider or higher
  // than the buffer keeps only what fits. A string is copied eight bytes at a time, so the
  // buffers run on past their end.
  static constexpr size_t Slack = 4096 + 8;
  uint8_t pixels[FloorPixels + Slack] = {};
  // The pixels in the order they are stored, for a picture whose rows are not the buffer's
  // rows as they come (interlaced, or not 640 wide).
  uint8_t stored[FloorPixels + Slack] = {};
};

// False when `file` is no GIF or its first image cannot be found or has no data.
bool FloorDecode(const uint8_t* file, size_t size, FloorPicture& picture);
