// Reading a PNG file back on Windows, where there is no libpng: the 8-bit RGB and RGBA
// pictures without interlacing that the shots are, any filter, inflated by zlib.
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/shot.h"

namespace {

constexpr int PngSideLimit = 8192;  // shots are far smaller
constexpr uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its numbers high byte first: 00 00 02 80 is 2 * 256 + 128 = 640. Each byte is widened
// before the shift, since a high byte of 80 or more shifted by 24 would not fit a signed int.
uint32_t BigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Picks the neighbour (left, above, above left) closest to a + b - c. For 10, 20, 15 the estimate
// is 15, the distances are 5, 5, 0, and c wins. Ties go to a, then b; another order would decode
// differently from the encoder.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the filter of each row in place: `rows` holds height rows of 1 + rowBytes.
bool Unfilter(std::vector<uint8_t>& rows, int height, size_t rowBytes, int pixelBytes) {
  // Top to bottom and left to right matters: the neighbours read below must already be restored
  // bytes, not filtered ones.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &rows[size_t(y) * (rowBytes + 1)];
    // Points at the first pixel byte of the row before, past its filter byte.
    const uint8_t* above = y > 0 ? row - (rowBytes + 1) + 1 : nullptr;
    const uint8_t filter = row[0];
    uint8_t* p = row + 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      // Neighbours outside the picture count as 0, and "left" means the same channel of the
      // previous pixel, 3 or 4 bytes back.
      const int a = i >= size_t(pixelBytes) ? p[i - pixelBytes] : 0;
      const int b = above != nullptr ? above[i] : 0;
      const int c = above != nullptr && i >= size_t(pixelBytes) ? above[i - pixelBytes] : 0;
      switch (filter) {
        case 0: break;
        // Sums wrap at 256, as the filters require: 250 + 10 gives 4.
        case 1: p[i] = uint8_t(p[i] + a); break;
        case 2: p[i] = uint8_t(p[i] + b); break;
        // The average is taken in int: 200 and 100 give 150, where a sum kept in a byte would wrap
        // to 44 and give 22.
        case 3: p[i] = uint8_t(p[i] + (a + b) / 2); break;
        case 4: p[i] = uint8_t(p[i] + Paeth(a, b, c)); break;
        default: return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Set ahead of the checks so that every early return below carries it; success clears it at the
  // end.
  error = path + " is not a PNG this reader takes (8-bit RGB or RGBA, not interlaced)";
  if (file.size() < 8 || std::memcmp(file.data(), Signature, 8) != 0) return false;
  std::vector<uint8_t> packed;
  int pixelBytes = 0;
  width = height = 0;
  // Each chunk has 12 bytes around its data: length, type and checksum, four each. The condition
  // also keeps the subtraction in the length check from going below zero.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = BigEndian(&file[at]);
    if (length > file.size() - at - 12) return false;
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = &file[at + 8];
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      // A value of 80000000 hex or more turns negative here and is refused by the size check after
      // the loop.
      width = int(BigEndian(data));
      height = int(BigEndian(data + 4));
      if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) return false;
      pixelBytes = data[9] == 2 ? 3 : 4;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The compressed data may be split over several chunks at arbitrary points, so the pieces
      // are joined before inflating.
      packed.insert(packed.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  // Also catches a file with no usable header chunk, for which pixelBytes is still 0.
  if (width <= 0 || height <= 0 || width > PngSideLimit || height > PngSideLimit || pixelBytes == 0) return false;
  const size_t rowBytes = size_t(width) * size_t(pixelBytes);
  std::vector<uint8_t> rows(size_t(height) * (rowBytes + 1));
  // Goes in as the room available and comes back as the bytes written; fewer than expected means
  // an incomplete picture. A 640 x 350 RGB shot needs 350 * (1920 + 1) = 672350.
  uLongf unpacked = uLongf(rows.size());
  if (uncompress(rows.data(), &unpacked, packed.data(), uLong(packed.size())) != Z_OK || unpacked != rows.size()) {
    return false;
  }
  if (!Unfilter(rows, height, rowBytes, pixelBytes)) return false;
  rgb.assign(size_t(width) * size_t(height) * 3, 0);
  for (int y = 0; y < height; ++y) {
    // The extra 1 steps over the filter byte; copying three bytes per pixel leaves any alpha
    // behind.
    const uint8_t* p = &rows[size_t(y) * (rowBytes + 1) + 1];
    for (int x = 0; x < width; ++x)
      std::memcpy(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3], p + x * pixelBytes, 3);
  }
  error.clear();
  return true;
}
