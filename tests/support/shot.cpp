#include "tests/support/shot.h"

#include <png.h>

#include <cstdio>

namespace {

constexpr int PngSideLimit = 8192;  // shots and screenshots are far smaller

}  // namespace

bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    error = path + " is not a readable PNG";
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > PngSideLimit || h > PngSideLimit) png_error(png, "size");
  // Everything becomes 8-bit RGB: palettes expanded, 16-bit cut, grey widened, alpha dropped.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 3) png_error(png, "layout");
  rgb.assign(size_t(w) * h * 3, 0);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = &rgb[size_t(y) * w * 3];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  width = int(w);
  height = int(h);
  return true;
}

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
  colours.assign(size_t(ShotWidth) * ShotHeight, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    const int n = StandardColourNumber(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    if (n < 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
      return ::testing::AssertionFailure() << path << ": pixel (" << i % ShotWidth << ", " << i / ShotWidth << ") is "
                                           << hex << ", not a standard colour";
    }
    colours[i] = uint8_t(n);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameScreen(const ScreenColoursGrid& expected, const ScreenColoursGrid& got) {
  const size_t size = size_t(ShotWidth) * ShotHeight;
  if (expected.size() != size || got.size() != size) {
    return ::testing::AssertionFailure() << "screens of " << expected.size() << " and " << got.size()
                                         << " pixels, not 640 x 350";
  }
  size_t first = size, differing = 0;
  for (size_t i = 0; i < size; ++i) {
    if (expected[i] == got[i]) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << first % ShotWidth << ", " << first / ShotWidth
                                       << "): expected colour " << int(expected[first]) << ", got colour "
                                       << int(got[first]) << " (" << differing << " pixels differ)";
}
