/*
 * Turns a PNG into a grid of colour numbers and compares two such grids. LoadShot gets RGB bytes
 * from ReadPngRgb, checks the size and looks each pixel up with StandardColourNumber; SameScreen
 * then works on the numbers alone. Failures come back as assertion results whose text names the
 * pixel or size at fault.
 */
#include "tests/support/shot.h"

#include <cstdio>

int StandardColourNumber(uint8_t r, uint8_t g, uint8_t b) {
  for (int i = 0; i < 16; ++i) {
    if (StandardRgb[i][0] == r && StandardRgb[i][1] == g && StandardRgb[i][2] == b) return i;
  }
  return -1;
}

::testing::AssertionResult LoadShot(const std::string& path, ScreenColoursGrid& colours) {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string error;
  if (!ReadPngRgb(path, width, height, rgb, error)) return ::testing::AssertionFailure() << error;
  if (width != ShotWidth || height != ShotHeight) {
    return ::testing::AssertionFailure() << path << " is " << width << " x " << height << ", not 640 x 350";
  }
  // Sized only once the dimensions are right; if a pixel is then refused, the grid keeps the
  // numbers found so far and zeros after them.
  colours.assign(size_t(ShotWidth) * ShotHeight, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    const int n = StandardColourNumber(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    if (n < 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
      // The index runs row by row, so 1283 is pixel (3, 2): 1283 % 640 = 3 and 1283 / 640 = 2.
      return ::testing::AssertionFailure() << path << ": pixel (" << i % ShotWidth << ", " << i / ShotWidth << ") is "
                                           << hex << ", not a standard colour";
    }
    colours[i] = uint8_t(n);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameScreen(const ScreenColoursGrid& expected, const ScreenColoursGrid& got) {
  const size_t size = size_t(ShotWidth) * ShotHeight;
  // Both sizes are checked first so the loop can index either grid, and so two empty grids fail
  // instead of counting as equal.
  if (expected.size() != size || got.size() != size) {
    return ::testing::AssertionFailure() << "screens of " << expected.size() << " and " << got.size()
                                         << " pixels, not 640 x 350";
  }
  size_t first = size, differing = 0;
  for (size_t i = 0; i < size; ++i) {
    if (expected[i] == got[i]) continue;
    // Only the first difference sets `first`; later ones just raise the count.
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << first % ShotWidth << ", " << first / ShotWidth
                                       << "): expected colour " << int(expected[first]) << ", got colour "
                                       << int(got[first]) << " (" << differing << " pixels differ)";
}
