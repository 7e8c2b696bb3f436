// The shot's PNG where no libpng is loaded - on Windows, which has none, and in the standalone
// edition, which loads no library: the chunks written here, the picture data compressed by
// zlib (linked in). 8-bit RGB, no filter, one IDAT chunk.
#include "platform/png_writer.h"

#include <zlib.h>

#include "platform/screen_model.h"

namespace {

constexpr uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BitDepth = 8;
constexpr uint8_t ColourTypeRgb = 2;
constexpr uint8_t NoFilter = 0;
constexpr size_t RowBytes = 1 + size_t(ScreenWidth) * 3;  // the filter byte, then the pixels

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t length) {
  PutBigEndian(out, uint32_t(length));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + length);
  // The CRC covers the type and the data.
  PutBigEndian(out, uint32_t(crc32(0, out.data() + typeAt, uInt(4 + length))));
}

}  // namespace

bool EncodeScreenPng(const uint8_t (&pixels)[ScreenHeight][ScreenWidth], std::vector<uint8_t>& out,
                     std::string& error) {
  out.clear();
  std::vector<uint8_t> rows(RowBytes * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y) {
    uint8_t* p = &rows[size_t(y) * RowBytes];
    *p++ = NoFilter;
    for (int x = 0; x < ScreenWidth; ++x) {
      const Rgb c = StandardColours[pixels[y][x] & ColourMask];
      *p++ = c.r;
      *p++ = c.g;
      *p++ = c.b;
    }
  }
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    error = "zlib cannot compress it";
    return false;
  }
  uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = uint8_t(uint32_t(ScreenWidth) >> (24 - 8 * i));
    header[4 + i] = uint8_t(uint32_t(ScreenHeight) >> (24 - 8 * i));
  }
  header[8] = BitDepth;
  header[9] = ColourTypeRgb;  // then compression 0, filter method 0, no interlace
  out.assign(Signature, Signature + sizeof Signature);
  PutChunk(out, "IHDR", header, sizeof header);
  PutChunk(out, "IDAT", packed.data(), packedSize);
  PutChunk(out, "IEND", nullptr, 0);
  error.clear();
  return true;
}
