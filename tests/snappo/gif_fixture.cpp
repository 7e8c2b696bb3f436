/*
 * Makes GIF files in memory, decodes them with giflib as a reference, and checks what a decoder
 * under test draws on a simulated screen. A generated picture goes through giflib's encoder into a
 * byte vector, whose header is then patched for colour table layouts that giflib is not asked to
 * write. Hand-made code streams take another way: CodeWriter packs the codes and WrapStream puts a
 * GIF around them. Either file can be drawn through the plotting hook onto a TestScreen, which
 * CompareScreen holds against the expected picture.
 */
#include "tests/snappo/gif_fixture.h"

#include <gif_lib.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace {

constexpr int ScreenW = 640;
constexpr int ScreenH = 350;
// Fills a fresh TestScreen and is what CompareScreen expects outside the picture, so stray plots
// there show up.
constexpr uint8_t Background = 7;

// Rows of an interlaced picture in the order they are stored.
std::vector<int> StoredRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // Ten rows are stored as 0 8, 4, 2 6, 1 3 5 7 9. A pass that starts below the picture adds
  // nothing, so three rows give 0 2 1.
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  }
  return rows;
}

// giflib's output callback: UserData is the vector handed to EGifOpen, and returning the full
// length reports that everything was written.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  Bytes& out = *static_cast<Bytes*>(gif->UserData);
  out.insert(out.end(), data, data + length);
  return length;
}

struct ReadCursor {
  const Bytes* bytes;
  size_t pos;
};

// Near the end of the file it hands over only what is left, then 0, and giflib sees the short
// count as a failed read.
int ReadFromBytes(GifFileType* gif, GifByteType* data, int length) {
  ReadCursor& cursor = *static_cast<ReadCursor*>(gif->UserData);
  size_t left = cursor.bytes->size() - cursor.pos;
  size_t n = std::min(left, size_t(length));
  std::memcpy(data, cursor.bytes->data() + cursor.pos, n);
  cursor.pos += n;
  return int(n);
}

// Colours repeat after 16, so a 256-entry table holds the same 16 colours 16 times. The caller
// frees the map.
ColorMapObject* FixtureMap(int bitsPerPixel) {
  int count = 1 << bitsPerPixel;
  std::vector<GifColorType> colours(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    colours[size_t(i)] = GifColorType{StandardRgb[i % 16][0], StandardRgb[i % 16][1], StandardRgb[i % 16][2]};
  }
  return GifMakeMapObject(count, colours.data());
}

void Check(int result, const char* what) {
  if (result != GIF_OK) throw std::runtime_error(std::string("giflib: ") + what);
}

}  // namespace

// Run lengths are drawn evenly from 1 to 2 * meanRun - 1, which averages meanRun: 3 gives 1 to 5,
// and 1 gives single pixels. meanRun must be at least 1 or the range is empty. Runs carry on
// across row ends, and the last is cut at the picture's end.
Picture NoisePicture(int width, int height, uint32_t seed, int meanRun, int bitsPerPixel) {
  Picture picture{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> colour(0, (1 << bitsPerPixel) - 1);
  std::uniform_int_distribution<int> run(1, 2 * meanRun - 1);
  size_t i = 0;
  while (i < picture.pixels.size()) {
    uint8_t c = uint8_t(colour(random));
    for (int n = run(random); n > 0 && i < picture.pixels.size(); --n) picture.pixels[i++] = c;
  }
  return picture;
}

Bytes EncodeGif(const Picture& picture, const GifOptions& options) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  if (gif == nullptr) throw std::runtime_error("giflib: EGifOpen");
  EGifSetGifVersion(gif, false);
  bool global = options.tables != ColourTables::Local;
  bool local = options.tables == ColourTables::Local || options.tables == ColourTables::GlobalAndLocal;
  ColorMapObject* map = FixtureMap(options.bitsPerPixel);
  Check(EGifPutScreenDesc(gif, ScreenW, ScreenH, options.bitsPerPixel, 0, global ? map : nullptr), "screen");
  Check(EGifPutImageDesc(gif, options.left, options.top, picture.width, picture.height, options.interlaced,
                         local ? map : nullptr),
        "image");
  std::vector<GifPixelType> row(size_t(picture.width));
  // giflib only sets the interlace flag and compresses lines as they come, so the rows must be
  // handed over in stored order.
  for (int y : StoredRowOrder(picture.height, options.interlaced)) {
    // EGifPutLine takes a writable line and may mask its pixels, so it gets a copy and the const
    // picture stays untouched.
    std::memcpy(row.data(), &picture.pixels[size_t(y) * size_t(picture.width)], row.size());
    Check(EGifPutLine(gif, row.data(), picture.width), "line");
  }
  // Closing writes the trailer, so the patches below start from a finished file.
  Check(EGifCloseFile(gif, &error), "close");
  GifFreeMapObject(map);
  if (options.tables == ColourTables::None) {
    // Cut the global table out; the flags keep announcing the colour count.
    size_t tableBytes = size_t(3) << options.bitsPerPixel;
    // The table follows the 6-byte signature and 7-byte screen descriptor, hence offset 13; at 4
    // bits per pixel 48 bytes go.
    out.erase(out.begin() + 13, out.begin() + 13 + long(tableBytes));
    // Byte 10 holds the screen flags. The mask clears the global table bit, and the low three bits
    // hold the colour count as bits minus one, so 4 is stored as 3.
    out[10] = uint8_t((out[10] & 0x70) | (options.bitsPerPixel - 1));
  }
  const bool keptGlobal = global && options.tables != ColourTables::None;
  // Gives the file a global table of another size than its pixels need, leaving the compressed
  // data alone. Going from 2 to 4 bits, the 12-byte table gives way to 48 bytes and the low flag
  // bits become 3. Zero means no change.
  if (options.tableBitsPerPixel != 0 && options.tableBitsPerPixel != options.bitsPerPixel && keptGlobal) {
    Bytes widened(out.begin(), out.begin() + 13);
    widened[10] = uint8_t((widened[10] & 0xF8) | (options.tableBitsPerPixel - 1));
    for (int i = 0; i < (1 << options.tableBitsPerPixel); ++i)
      widened.insert(widened.end(), StandardRgb[i % 16], StandardRgb[i % 16] + 3);
    widened.insert(widened.end(), out.begin() + 13 + (3 << options.bitsPerPixel), out.end());
    out = widened;
  }
  // With no global map, giflib has no colour count to put in the screen flags, so it is set here
  // unless the caller wants giflib's own value.
  if (options.tables == ColourTables::Local && !options.giflibScreenFlags)
    out[10] = uint8_t((out[10] & 0x70) | (options.bitsPerPixel - 1));
  return out;
}

// Returns the first image only, its rows put back in top-to-bottom order and packed at the image's
// width. Any giflib error throws.
Picture DecodeWithGiflib(const Bytes& file) {
  ReadCursor cursor{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadFromBytes, &error);
  if (gif == nullptr) throw std::runtime_error("giflib: DGifOpen");
  Picture picture;
  GifRecordType type;
  do {
    Check(DGifGetRecordType(gif, &type), "record");
    // In a do-while, continue jumps to the condition, so a terminator record ends the loop here.
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    Check(DGifGetImageDesc(gif), "image");
    picture.width = gif->Image.Width;
    picture.height = gif->Image.Height;
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height), 0);
    for (int y : StoredRowOrder(picture.height, gif->Image.Interlace)) {
      Check(DGifGetLine(gif, &picture.pixels[size_t(y) * size_t(picture.width)], picture.width), "line");
    }
    break;
  } while (type != TERMINATE_RECORD_TYPE);
  DGifCloseFile(gif, &error);
  return picture;
}

// ---------------------------------------------------------------- hand-made streams

void CodeWriter::Put(uint32_t code, int width) {
  // Codes go in lowest bit first and run on across bytes. From an empty writer, 16 then 3, both 5
  // bits wide, give the bytes 0x70 0x00 and a bitCount of 10. Bits of code above width are
  // dropped.
  for (int i = 0; i < width; ++i, ++bitCount) {
    if (bitCount % 8 == 0) bytes.push_back(0);
    if ((code >> i) & 1) bytes.back() = uint8_t(bytes.back() | (1 << (bitCount % 8)));
  }
}

// The header is fixed: a 640 by 350 screen, low byte first, and flags 0x83 for a global table of
// 16 colours. m is written as the LZW minimum code size, so the stream's codes must have been made
// for it.
Bytes WrapStream(const std::vector<uint8_t>& stream, int width, int height, int m, bool interlaced) {
  Bytes out = {'G', 'I', 'F', '8', '7', 'a', 0x80, 0x02, 0x5E, 0x01, 0x83, 0, 0};
  for (const auto& rgb : StandardRgb) out.insert(out.end(), rgb, rgb + 3);
  Bytes descriptor = {',',
                      0,
                      0,
                      0,
                      0,
                      uint8_t(width),
                      uint8_t(width >> 8),
                      uint8_t(height),
                      uint8_t(height >> 8),
                      uint8_t(interlaced ? 0x40 : 0),
                      uint8_t(m)};
  out.insert(out.end(), descriptor.begin(), descriptor.end());
  // Data goes in blocks of at most 255 bytes, each after its length: 300 bytes become 255 and 45.
  // The zero byte after the loop ends the chain.
  for (size_t at = 0; at < stream.size(); at += 255) {
    size_t n = std::min<size_t>(255, stream.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), stream.begin() + long(at), stream.begin() + long(at + n));
  }
  out.push_back(0);
  out.push_back(';');
  return out;
}

// ---------------------------------------------------------------- the screen

TestScreen::TestScreen() : pixels(size_t(ScreenW) * ScreenH, Background) {}

namespace {

// Counts every pixel and logs the first keep colours in plotting order before clipping, so
// off-screen pixels are recorded too but never stored.
void PlotOnTestScreen(void* context, int x, int y, const uint8_t* colours, int count) {
  TestScreen& screen = *static_cast<TestScreen*>(context);
  for (int i = 0; i < count; ++i, ++x) {
    ++screen.plots;
    if (screen.order.size() < screen.keep) screen.order.push_back(colours[i]);
    if (x < 0 || x >= ScreenW || y < 0 || y >= ScreenH) continue;
    screen.pixels[size_t(y) * ScreenW + size_t(x)] = colours[i];
  }
}

}  // namespace

// The hooks point into the screen and its pixel buffer, so the screen must outlive them and its
// pixels must not be resized.
DecodeHooks ScreenHooks(TestScreen& screen) {
  return DecodeHooks{PlotOnTestScreen, nullptr, &screen, screen.pixels.data()};
}

// The screen is not cleared first, so a second decode draws over the earlier one.
MemoryGifResult DecodeOnto(const Bytes& file, TestScreen& screen) {
  MemoryGifResult result;
  DecodeGifBytes(file.data(), file.size(), ScreenHooks(screen), result);
  return result;
}

// Returns an empty string on a match, else the first difference in row order and the total. The
// picture is taken to sit at the top left corner, and parts of it beyond 640 by 350 are not
// compared.
std::string CompareScreen(const TestScreen& screen, const Picture& picture) {
  std::string first;
  long differences = 0;
  for (int y = 0; y < ScreenH; ++y) {
    for (int x = 0; x < ScreenW; ++x) {
      bool inside = x < picture.width && y < picture.height;
      uint8_t expected = inside ? picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] : Background;
      uint8_t got = screen.At(x, y);
      if (got == expected) continue;
      if (differences++ == 0) {
        first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " + std::to_string(expected) +
                ", got " + std::to_string(got);
      }
    }
  }
  if (differences == 0) return "";
  return first + " (" + std::to_string(differences) + " pixels differ)";
}
