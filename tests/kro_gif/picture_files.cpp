/*
 * Makes the test pictures in memory and reads finished GIF files back for checking. Colour numbers
 * become RGB through the standard table, and libvips then writes them in the format that the
 * suffix names. Indexed GIFs go through giflib directly, since the tests need control of the
 * table's order and the transparent index. giflib reaches the byte vectors through the two
 * callbacks, which find their state in UserData. EncodePicture reports a failure to googletest and
 * returns no bytes, while ReadGifContents puts the reason in its result.
 */
#include "tests/kro_gif/picture_files.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstring>

#include "tests/support/colours.h"

namespace {

void StartLibrary() {
  // The static starts the library once, at the first call. The unblocking below runs at each call,
  // so it also undoes a block that was set in between.
  static const bool started = VIPS_INIT("kro_gif_test") == 0;
  (void)started;
  // kro-gif blocks the savers it has no use for; the fixtures need the BMP one.
  vips_operation_block_set("VipsForeignSave", FALSE);
}

struct MemoryReader {
  const Bytes* file;
  size_t at = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* to, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // Hands out what is left at most; a count below `length` tells giflib that the file has ended.
  const size_t n = std::min(size_t(length), reader->file->size() - reader->at);
  std::memcpy(to, reader->file->data() + reader->at, n);
  reader->at += n;
  return int(n);
}

// UserData is the output vector itself, which grows with each piece giflib writes. Returning the
// full length reports that all bytes were taken.
int AppendToMemory(GifFileType* gif, const GifByteType* from, int length) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), from, from + length);
  return length;
}

}  // namespace

// The numbers index the standard table directly, so they must be from 0 to 15.
RgbPicture StandardRgbPicture(const std::vector<uint8_t>& colours, int width, int height) {
  RgbPicture picture{width, height, {}};
  picture.rgb.reserve(colours.size() * 3);
  for (uint8_t colour : colours) picture.rgb.insert(picture.rgb.end(), StandardRgb[colour], StandardRgb[colour] + 3);
  return picture;
}

// A step right adds 1 and a step down adds 3, so neighbouring cells differ. Cell (5, 4) gets (5 +
// 12) % 16 = 1.
uint8_t CellColour(int column, int row) { return uint8_t((column + 3 * row) % 16); }

// Pixels are scaled to cells by whole-number division: with 16 columns on 640 pixels, x = 39 is in
// cell 0 and x = 40 in cell 1. The last pixel stays in the last cell, and cells differ in size
// when the division is not even.
RgbPicture CellGrid(int width, int height, int columns, int rows) {
  std::vector<uint8_t> colours(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      colours[size_t(y) * size_t(width) + size_t(x)] = CellColour(x * columns / width, y * rows / height);
  }
  return StandardRgbPicture(colours, width, height);
}

Bytes EncodePicture(const RgbPicture& picture, const std::string& suffix, int zoom) {
  StartLibrary();
  // libvips reads the pixels where they lie and makes no copy, so `picture` must stay alive until
  // the image is released below.
  VipsImage* image = vips_image_new_from_memory(picture.rgb.data(), picture.rgb.size(), picture.width, picture.height,
                                                3, VIPS_FORMAT_UCHAR);
  VipsImage* zoomed = nullptr;
  if (image && zoom > 1 && vips_zoom(image, &zoomed, zoom, zoom, nullptr) == 0) {
    // The zoomed image holds its own reference to its source, so ours can go at once.
    g_object_unref(image);
    image = zoomed;
  }
  void* buffer = nullptr;
  size_t length = 0;
  // A missing image gets the status of a failed write, so both end in the same report.
  const int status = image ? vips_image_write_to_buffer(image, suffix.c_str(), &buffer, &length, nullptr) : -1;
  if (image) g_object_unref(image);
  Bytes file;
  // The buffer belongs to GLib and is freed next, hence the copy.
  if (status == 0) file.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  g_free(buffer);
  if (status != 0) ADD_FAILURE() << "the image library wrote no " << suffix << ": " << vips_error_buffer();
  // libvips adds its messages to one buffer. Clearing it after the report keeps them out of the
  // next one.
  vips_error_clear();
  return file;
}

// giflib writes as it is called, so the order of the calls is the order of the blocks in the file.
Bytes EncodeGif89a(const std::vector<uint8_t>& indices, int width, int height, const std::vector<uint8_t>& table,
                   int transparent) {
  Bytes file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendToMemory, &error);
  // Must come before the screen descriptor, because the signature is written along with that.
  EGifSetGifVersion(gif, true);
  const int entries = int(table.size() / 3);
  std::vector<GifColorType> colours(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    colours[size_t(i)] = {table[size_t(i) * 3], table[size_t(i) * 3 + 1], table[size_t(i) * 3 + 2]};
  ColorMapObject* map = GifMakeMapObject(entries, colours.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  // Graphic control: flags (bit 0 transparent colour given), delay, transparent index.
  const GifByteType control[4] = {GifByteType(transparent >= 0 ? 1 : 0), 0, 0,
                                  GifByteType(transparent >= 0 ? transparent : 0)};
  // A graphic control extension applies to the image that follows it, so it goes before the image
  // descriptor.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[size_t(x)] = indices[size_t(y) * size_t(width) + size_t(x)];
    EGifPutLine(gif, row.data(), width);
  }
  // giflib made its own copy of the map for the screen, so this one is still ours to free.
  GifFreeMapObject(map);
  // Closing writes the trailer byte; `file` is complete only after this.
  EGifCloseFile(gif, &error);
  return file;
}

GifContents ReadGifContents(const Bytes& file) {
  GifContents contents;
  // A file shorter than six bytes gives a shorter signature, and an empty one gives an empty
  // string.
  contents.signature = std::string(file.begin(), file.begin() + long(std::min<size_t>(6, file.size())));
  MemoryReader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) {
    contents.error = GifErrorString(error);
    return contents;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SColorMap) {
    contents.error = "giflib finds no image with a global colour table";
  } else {
    const SavedImage& image = gif->SavedImages[0];
    if (image.ImageDesc.Left != 0 || image.ImageDesc.Top != 0 || image.ImageDesc.Width != gif->SWidth ||
        image.ImageDesc.Height != gif->SHeight || image.ImageDesc.Interlace || image.ImageDesc.ColorMap) {
      contents.error = "the image is not the whole screen, or is interlaced, or has a colour table of its own";
    }
    contents.width = gif->SWidth;
    contents.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      contents.table.insert(contents.table.end(), {c.Red, c.Green, c.Blue});
    }
    // Copied before the close below, which frees the raster along with the rest of giflib's data.
    contents.pixels.assign(image.RasterBits, image.RasterBits + size_t(contents.width) * size_t(contents.height));
  }
  DGifCloseFile(gif, &error);
  return contents;
}
