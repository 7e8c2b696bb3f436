/*
 * Carries a tile between the forms the end-to-end tests compare: colour numbers cut from a
 * picture, image block bytes and a bitmap file. One group of functions builds the expected tile
 * and can encode it, the other decodes bytes back to TilePixels, and SameTile then compares the
 * two. Both decoders test the file's length against the sizes in its own header before they touch
 * a pixel, since the pixel access does no checking of its own. No state is kept between calls, and
 * a failure comes back as an assertion result that holds the reason.
 */
#include "tests/e2e/tile_model.h"

#include <algorithm>

#include "common/image_block.h"

namespace {

// The bitmap layout of TOBMP's files.
constexpr size_t BitmapFileHeaderBytes = 14;
constexpr size_t BitmapCoreHeaderBytes = 12;
constexpr size_t BitmapTableEntries = 256;
constexpr size_t BitmapPixelOffset = BitmapFileHeaderBytes + BitmapCoreHeaderBytes + 3 * BitmapTableEntries;  // 794
constexpr int BitmapSideLimit = 1024;  // the writer's row buffer holds 1024 pixels

// These read without a bounds check, so the caller must know that the field lies inside `b`;
// ReadBitmap makes sure with its first size test.
uint32_t Word(const Bytes& b, size_t at) { return GetWord(b.data() + at); }
uint32_t Long(const Bytes& b, size_t at) { return GetLong(b.data() + at); }

}  // namespace

TilePixels TileFromPicture(const ScreenPicture& picture, int x, int y) {
  // The colours get their full size here, because Set writes by index and does not grow the
  // vector.
  TilePixels tile{TileWidth, TileHeight, std::vector<uint8_t>(size_t(TileWidth) * TileHeight)};
  for (int row = 0; row < TileHeight; ++row) {
    for (int column = 0; column < TileWidth; ++column) tile.Set(column, row, picture.At(x + column, y + row));
  }
  return tile;
}

// Needs at least one pixel a side, as the far row and column are found as size less 1. The corners
// are written twice with the same colour.
void DrawBorder(TilePixels& tile, uint8_t colour) {
  for (int x = 0; x < tile.width; ++x) {
    tile.Set(x, 0, colour);
    tile.Set(x, tile.height - 1, colour);
  }
  for (int y = 0; y < tile.height; ++y) {
    tile.Set(0, y, colour);
    tile.Set(tile.width - 1, y, colour);
  }
}

// Works in place, and a second call restores the tile. In a row of 181 pixels, column 0 changes
// places with column 180 and column 90 stays.
void Mirror(TilePixels& tile) {
  for (int y = 0; y < tile.height; ++y) {
    auto row = tile.colours.begin() + ptrdiff_t(y) * tile.width;
    std::reverse(row, row + tile.width);
  }
}

Bytes EncodeBlock(const TilePixels& tile) {
  return MakeBlock(tile.width, tile.height, [&tile](int x, int y) { return tile.At(x, y); });
}

::testing::AssertionResult DecodeBlock(const Bytes& block, TilePixels& tile) {
  if (block.size() < BlockHeaderBytes) return ::testing::AssertionFailure() << "block of " << block.size() << " bytes";
  // The header holds both sizes less one, so 180 and 120 stand for a tile of 181 x 121.
  const int width = BlockWidthLess1(block.data()) + 1, height = BlockHeightLess1(block.data()) + 1;
  if (block.size() != BlockLength(uint32_t(width), uint32_t(height))) {
    return ::testing::AssertionFailure() << "block of " << width << " x " << height << " is " << block.size()
                                         << " bytes, not " << BlockLength(uint32_t(width), uint32_t(height));
  }
  // The caller's tile is replaced only here, after both length checks, so a refused block leaves
  // it as it was.
  tile = TilePixels{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) tile.Set(x, y, BlockPixel(block, x, y));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReadBitmap(const Bytes& file, BitmapFile& bitmap) {
  if (file.size() < BitmapPixelOffset) return ::testing::AssertionFailure() << "bitmap of " << file.size() << " bytes";
  if (file[0] != 'B' || file[1] != 'M') return ::testing::AssertionFailure() << "no BM signature";
  // The sizes follow the 14 bytes of the file header and the 4-byte length of the core header,
  // hence offsets 18 and 20.
  const int width = int(Word(file, 18)), height = int(Word(file, 20));
  if (width < 1 || height < 1 || width > BitmapSideLimit || height > BitmapSideLimit) {
    return ::testing::AssertionFailure() << "bitmap of " << width << " x " << height;
  }
  // Rounds a row up to a multiple of 4 bytes: 181 pixels take (181 + 3) / 4 * 4 = 184 bytes, so a
  // 181 x 121 file is 794 + 121 * 184 = 23058 bytes long.
  const size_t padded = (size_t(width) + 3) / 4 * 4;
  const size_t length = BitmapPixelOffset + size_t(height) * padded;
  if (Long(file, 2) != length || file.size() != length || Word(file, 6) != 0 || Word(file, 8) != 0 ||
      Long(file, 10) != BitmapPixelOffset || Long(file, 14) != BitmapCoreHeaderBytes || Word(file, 22) != 1 ||
      Word(file, 24) != 8) {
    return ::testing::AssertionFailure() << "bitmap header off: " << HexBytes(Bytes(file.begin(), file.begin() + 26))
                                         << ", file of " << file.size() << " bytes, " << length << " expected";
  }
  bitmap.width = width;
  bitmap.height = height;
  for (size_t i = 0; i < BitmapTableEntries; ++i) {
    const size_t at = BitmapFileHeaderBytes + BitmapCoreHeaderBytes + 3 * i;
    // The file stores an entry as blue, green, red; the order is turned round here to give red
    // first.
    bitmap.table[i][0] = file[at + 2];
    bitmap.table[i][1] = file[at + 1];
    bitmap.table[i][2] = file[at];
  }
  bitmap.pixels = TilePixels{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  for (int row = 0; row < height; ++row) {
    // Rows run from the bottom of the picture up; each ends with zero bytes up to 4.
    const size_t at = BitmapPixelOffset + size_t(height - 1 - row) * padded;
    for (int x = 0; x < width; ++x) bitmap.pixels.Set(x, row, file[at + size_t(x)]);
    // `bitmap` is already partly filled when this check fails, so its contents count only after
    // success.
    for (size_t pad = size_t(width); pad < padded; ++pad) {
      if (file[at + pad] != 0) return ::testing::AssertionFailure() << "row " << row << " padding is not zero";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameTile(const TilePixels& expected, const TilePixels& got) {
  // Sizes come first because the loop below indexes both vectors by the length of the expected
  // one.
  if (expected.width != got.width || expected.height != got.height) {
    return ::testing::AssertionFailure() << "expected " << expected.width << " x " << expected.height << ", got "
                                         << got.width << " x " << got.height;
  }
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < expected.colours.size(); ++i) {
    // The count goes up at each mismatch, but the test for 0 holds at the first one alone, so
    // `first` keeps the earliest index.
    if (expected.colours[i] != got.colours[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  // The index is turned back into a position: in a tile 181 wide, index 400 is (400 % 181, 400 /
  // 181) = (38, 2).
  return ::testing::AssertionFailure() << "(" << first % size_t(expected.width) << ", "
                                       << first / size_t(expected.width) << "): expected colour "
                                       << int(expected.colours[first]) << ", got colour " << int(got.colours[first])
                                       << " (" << differing << " pixels differ)";
}

// A tile 181 wide covers screen columns 459 to 639, so a wider one would run on into the next
// screen row.
bool LifeSizeCopyShows(const std::vector<uint8_t>& screen, const TilePixels& tile) {
  constexpr int LifeSizeLeft = 459;
  for (int y = 0; y < tile.height; ++y) {
    for (int x = 0; x < tile.width; ++x) {
      if (screen[size_t(y) * ShotWidth + size_t(LifeSizeLeft + x)] != tile.At(x, y)) return false;
    }
  }
  return true;
}
