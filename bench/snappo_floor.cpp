// The floor decoder: header, unblocking and LZW decoding with strings copied from the
// pixels already decoded.
#include "bench/snappo_floor.h"

#include <cstring>
#include <vector>

namespace {

constexpr int TableSize = 4096;
constexpr int MaxWidth = 12;

struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool Has(size_t n) const { return size_t(end - at) >= n; }
};

// Skips sub-blocks up to and with their zero-length end.
bool SkipBlocks(Reader& r) {
  while (r.Has(1)) {
    const uint8_t n = *r.at++;
    if (n == 0) return true;
    if (!r.Has(n)) return false;
    r.at += n;
  }
  return false;
}

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Copies `n` bytes forwards eight at a time; `to` lies after `from` and the bytes past
// `from + n` that are read along are never needed.
inline void CopyForward(uint8_t* to, const uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; i += 8) Store8(to + i, Load8(from + i));
}

// Decodes the LZW stream into `out`, at most `capacity` pixels; returns how many.
size_t Decode(const uint8_t* data, size_t dataSize, int minCodeSize, uint8_t* out, size_t capacity) {
  uint32_t start[TableSize];
  uint16_t length[TableSize];
  const uint32_t clear = 1u << minCodeSize, endCode = clear + 1;
  uint32_t width = uint32_t(minCodeSize) + 1, mask = (1u << width) - 1, next = clear + 2;
  const uint64_t bitEnd = uint64_t(dataSize) * 8;
  uint64_t bit = 0;
  size_t pos = 0;
  size_t prevStart = 0, prevLength = 0;
  bool first = true;
  while (bit + width <= bitEnd) {
    const size_t i = size_t(bit >> 3);
    const uint32_t window = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16;
    const uint32_t code = (window >> (bit & 7)) & mask;
    bit += width;
    if (code == clear) {
      width = uint32_t(minCodeSize) + 1;
      mask = (1u << width) - 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (code == endCode) break;
    const size_t here = pos;
    if (first) {
      if (pos >= capacity) break;
      out[pos++] = uint8_t(code);
      first = false;
    } else {
      size_t n;
      if (code < clear) {
        n = 1;
        if (pos + n > capacity) break;
        out[pos] = uint8_t(code);
      } else if (code < next) {
        n = length[code];
        if (pos + n > capacity) break;
        CopyForward(out + pos, out + start[code], n);
      } else {
        // The string being defined: the one before and its first pixel again.
        n = prevLength + 1;
        if (pos + n > capacity) break;
        CopyForward(out + pos, out + prevStart, prevLength);
        out[pos + prevLength] = out[prevStart];
      }
      pos += n;
      if (next < TableSize) {
        start[next] = uint32_t(prevStart);
        length[next] = uint16_t(prevLength + 1);
        ++next;
        if (next > mask && width < MaxWidth) {
          ++width;
          mask = (1u << width) - 1;
        }
      }
    }
    prevStart = here;
    prevLength = pos - here;
  }
  return pos;
}

}  // namespace

bool FloorDecode(const uint8_t* file, size_t size, FloorPicture& picture) {
  Reader r{file, file + size};
  if (!r.Has(13) || std::memcmp(file, "GIF", 3) != 0) return false;
  const uint8_t flags = file[10];
  r.at += 13;
  if (flags & 0x80) {
    const size_t table = 3u << ((flags & 7) + 1);
    if (!r.Has(table)) return false;
    r.at += table;
  }
  // Extensions up to the first image.
  while (r.Has(1) && *r.at != 0x2C) {
    if (*r.at != 0x21 || !r.Has(2)) return false;
    r.at += 2;
    if (!SkipBlocks(r)) return false;
  }
  if (!r.Has(11)) return false;
  picture.width = r.at[5] | r.at[6] << 8;
  picture.height = r.at[7] | r.at[8] << 8;
  const uint8_t imageFlags = r.at[9];
  picture.interlaced = (imageFlags & 0x40) != 0;
  r.at += 10;
  if (imageFlags & 0x80) {
    const size_t table = 3u << ((imageFlags & 7) + 1);
    if (!r.Has(table)) return false;
    r.at += table;
  }
  if (!r.Has(1)) return false;
  const int minCodeSize = *r.at++;
  if (minCodeSize < 2 || minCodeSize > 8) return false;

  // Unblocking: the data bytes without their length bytes, and three spare bytes for the
  // code window.
  std::vector<uint8_t> data;
  data.reserve(size_t(r.end - r.at) + 3);
  while (r.Has(1)) {
    const uint8_t n = *r.at++;
    if (n == 0) break;
    const size_t take = r.Has(n) ? n : size_t(r.end - r.at);
    data.insert(data.end(), r.at, r.at + take);
    r.at += take;
  }
  const size_t dataSize = data.size();
  data.resize(dataSize + 3, 0);

  const size_t all = size_t(picture.width) * size_t(picture.height);
  const size_t capacity = all < FloorPixels ? all : FloorPixels;
  const bool direct = !picture.interlaced && picture.width == FloorWidth;
  uint8_t* out = direct ? picture.pixels : picture.stored;
  picture.decoded = Decode(data.data(), dataSize, minCodeSize, out, capacity);
  if (direct || picture.width == 0) return true;

  // Rows as stored, to their places: in pass order when interlaced.
  static const int passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
  const size_t rowsDecoded = picture.decoded / size_t(picture.width);
  const size_t keep = picture.width < FloorWidth ? size_t(picture.width) : size_t(FloorWidth);
  size_t stored = 0;
  for (int pass = picture.interlaced ? 0 : 3; pass < 4; ++pass) {
    const int first = picture.interlaced ? passStart[pass] : 0, step = picture.interlaced ? passStep[pass] : 1;
    for (int y = first; y < picture.height && stored < rowsDecoded; y += step, ++stored) {
      if (y < FloorHeight)
        std::memcpy(picture.pixels + size_t(y) * FloorWidth, out + stored * size_t(picture.width), keep);
    }
  }
  return true;
}
