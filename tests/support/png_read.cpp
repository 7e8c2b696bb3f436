// Reading a PNG file back through libpng: shots and X screenshots (shot.h).
#include <png.h>

#include <cstdio>

#include "tests/support/shot.h"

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
  // Any libpng error from here on, the png_error calls below included, jumps back into this
  // branch, so one place frees the structs, closes the file and reports the failure.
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
  // Checked before anything is allocated: at the limit the pixels take 8192 * 8192 * 3 = 201326592
  // bytes.
  if (w == 0 || h == 0 || w > PngSideLimit || h > PngSideLimit) png_error(png, "size");
  // Everything becomes 8-bit RGB: palettes expanded, 16-bit cut, grey widened, alpha dropped.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  // The row size asked for next reflects the conversions only after this call.
  png_read_update_info(png, info);
  // The row pointers are spaced w * 3 bytes apart, so a longer row would run into the next one and
  // past the end of the last.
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
