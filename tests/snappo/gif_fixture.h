// GIF fixtures for SNAPPO's tests: pictures encoded by giflib, giflib's own decoding of a
// file, hand-made LZW streams for the rules a real encoder never produces, and the
// 640 x 350 screen the decoded pixels land on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "snappo/gif_memory.h"
#include "tests/support/colours.h"
#include "tests/support/scratch.h"

// A picture: one colour number per pixel, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Random colours below 2^bitsPerPixel in runs of random length 1..2 * meanRun - 1: short
// runs give long streams with full code tables, long runs short streams.
Picture NoisePicture(int width, int height, uint32_t seed, int meanRun, int bitsPerPixel = 4);

enum class ColourTables : uint8_t { Global, None, Local, GlobalAndLocal };

struct GifOptions {
  bool interlaced = false;
  ColourTables tables = ColourTables::Global;
  int bitsPerPixel = 4;
  int left = 0;
  int top = 0;
  // A global table of another size than the pixels need (0: as many as they need); the
  // minimum code size and a local table stay giflib's for bitsPerPixel.
  int tableBitsPerPixel = 0;
  // With a local table only: the screen flags as giflib writes them (0x37: no global
  // table, 256 colours) instead of announcing 2^bitsPerPixel colours.
  bool giflibScreenFlags = false;
};

// The colour table the fixtures carry: entry i is StandardRgb[i % 16] (tests/support/colours.h).

// A GIF87a file written by giflib. Without any colour table the file is giflib's with
// its global table cut out, and the screen flags still announce 2^bitsPerPixel colours.
Bytes EncodeGif(const Picture& picture, const GifOptions& options = {});

// giflib's decoding of the first image of `file`, rows in picture order.
Picture DecodeWithGiflib(const Bytes& file);

// ---------------------------------------------------------------- hand-made streams

// Codes packed least significant bit first, each with its own width.
struct CodeWriter {
  void Put(uint32_t code, int width);
  std::vector<uint8_t> bytes;
  int bitCount = 0;
};

// A GIF87a file around a raw LZW stream: 16-colour global table, image descriptor
// with the given size, minimum code size `m`, the stream cut into sub-blocks of 255.
Bytes WrapStream(const std::vector<uint8_t>& stream, int width, int height, int m = 4, bool interlaced = false);

// The 640 x 350 screen the decoder draws on, colour 7 where nothing was drawn.
struct TestScreen {
  TestScreen();
  uint8_t At(int x, int y) const { return pixels[size_t(y) * 640 + size_t(x)]; }
  std::vector<uint8_t> pixels;
  uint64_t plots = 0;          // every call, also those off the screen
  std::vector<uint8_t> order;  // the first `keep` colours in the order drawn
  size_t keep = 0;
};
DecodeHooks ScreenHooks(TestScreen& screen);

// Decodes `file` onto `screen` with SNAPPO's reader and decoder.
MemoryGifResult DecodeOnto(const Bytes& file, TestScreen& screen);

// "" when every screen pixel is the picture's at (x, y) inside it and 7 outside, else a
// message naming the first difference and how many there are.
std::string CompareScreen(const TestScreen& screen, const Picture& picture);
