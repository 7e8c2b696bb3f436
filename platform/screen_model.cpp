// Drawing steps on the screen model: blocks, pixels, lines, boxes and the region fill.
#include "platform/screen_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/image_block.h"

namespace {

constexpr int MaxX = ScreenWidth - 1;
constexpr int MaxY = ScreenHeight - 1;
constexpr int64_t BlockSideLimit = 65536;  // a header word holds the side less one

bool OnScreen(int64_t x, int64_t y) { return x >= 0 && x <= MaxX && y >= 0 && y <= MaxY; }

// BlockLength in 64 bits, so sides from any pair of int corners cannot overflow.
int64_t WideBlockLength(int64_t width, int64_t height) {
  return BlockHeaderBytes + BlockTrailerBytes + height * BlockPlanes * ((width + 7) / 8);
}

// BitSpread[b]: bit 7 of b (the leftmost pixel) in the lowest byte, bit 0 in the highest,
// each as 0 or 1, so eight pixels of one plane land in eight bytes in screen order.
constexpr auto MakeBitSpread() {
  struct Table {
    uint64_t v[256];
    constexpr uint64_t operator[](size_t i) const { return v[i]; }
  } table{};
  for (int b = 0; b < 256; ++b) {
    uint64_t spread = 0;
    for (int k = 0; k < 8; ++k) spread |= uint64_t((b >> (7 - k)) & 1) << (8 * k);
    table.v[b] = spread;
  }
  return table;
}
constexpr auto BitSpread = MakeBitSpread();

// The inverse of BitSpread: bit 0 of each of eight bytes (the first, leftmost, in the lowest
// byte) gathered into one byte, the first as its most significant bit. Each bit meets the
// multiplier at its own place, so no two products overlap or carry.
constexpr unsigned GatherBits(uint64_t eight) {
  return unsigned(((eight & 0x0101010101010101ULL) * 0x8040201008040201ULL) >> 56);
}
static_assert(GatherBits(0x0000000000000001ULL) == 0x80 && GatherBits(0x0100000000000000ULL) == 0x01 &&
              GatherBits(0x0101010101010101ULL) == 0xFF && GatherBits(0x0001000100010001ULL) == 0xAA);

void Order(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

// Whether any of the `count` pixels from `at` differs from `colour`: eight at a time, with a
// look at what was found after every 64.
bool Differs(const uint8_t* at, size_t count, uint8_t colour) {
  const uint64_t all = 0x0101010101010101ull * colour;
  uint64_t differ = 0;
  size_t i = 0;
  for (; i + 64 <= count && differ == 0; i += 64) {
    for (size_t k = 0; k < 64; k += 8) differ |= LoadBytes(at + i + k, 8) ^ all;
  }
  for (; i + 8 <= count && differ == 0; i += 8) differ |= LoadBytes(at + i, 8) ^ all;
  if (differ != 0) return true;
  if (i < count) differ |= LoadBytes(at + i, count - i) ^ (all >> (8 * (8 - (count - i))));
  return differ != 0;
}

// A step's end: `changes` counts the steps that changed a pixel.
bool Counted(ScreenState& screen, bool changed) {
  screen.changes += changed;
  return changed;
}

}  // namespace

bool ModelClear(ScreenState& screen) {
  const bool changed = Differs(&screen.pixels[0][0], sizeof screen.pixels, 0);
  std::memset(screen.pixels, 0, sizeof screen.pixels);
  return Counted(screen, changed);
}

// Nothing is drawn when the corner lies left of or above the screen or the right edge
// would pass x = 639; rows below y = 349 are dropped. Bits past the width are ignored.
bool ModelDrawBlock(ScreenState& screen, int x, int y, const uint8_t* block, BlockMode mode) {
  const int64_t width = int64_t(BlockWidthLess1(block)) + 1;
  const int64_t height = int64_t(BlockHeightLess1(block)) + 1;
  if (x < 0 || y < 0 || x + width - 1 > MaxX || y > MaxY) return false;
  uint64_t differ = 0;  // not 0 once a pixel changed
  const int rows = int(std::min<int64_t>(height, ScreenHeight - y));
  const uint32_t planeBytes = PlaneRowBytes(uint32_t(width));
  const uint8_t* row = block + BlockHeaderBytes;
  // Each plane byte spread to one bit in each of eight bytes: eight pixels at once.
  const auto colours = [&](const uint8_t* plane, uint32_t byte) {
    return BitSpread[plane[byte]] << 3 | BitSpread[plane[planeBytes + byte]] << 2 |
           BitSpread[plane[2 * planeBytes + byte]] << 1 | BitSpread[plane[3 * planeBytes + byte]];
  };
  const uint32_t wholeBytes = uint32_t(width / 8);  // bytes of eight pixels; a last one may hold fewer
  const size_t tail = size_t(width % 8);
  const uint64_t xorWith = mode == Xor ? ~uint64_t(0) : 0;  // before & xorWith: 0 when copying
  for (int r = 0; r < rows; ++r, row += BlockPlanes * planeBytes) {
    uint8_t* out = &screen.pixels[y + r][x];
    for (uint32_t byte = 0; byte < wholeBytes; ++byte, out += 8) {
      const uint64_t before = LoadBytes(out, 8);
      const uint64_t after = (before & xorWith) ^ colours(row, byte);
      differ |= before ^ after;
      StoreBytes(out, after, 8);
    }
    if (tail != 0) {
      const uint64_t drawn = colours(row, wholeBytes) & ((uint64_t(1) << (8 * tail)) - 1);
      const uint64_t before = LoadBytes(out, tail);
      const uint64_t after = (before & xorWith) ^ drawn;
      differ |= before ^ after;
      StoreBytes(out, after, tail);
    }
  }
  return Counted(screen, differ != 0);
}

bool ModelGrabBlock(const ScreenState& screen, int x1, int y1, int x2, int y2, uint8_t* buffer) {
  Order(x1, x2);
  Order(y1, y2);
  const int64_t width = int64_t(x2) - x1 + 1;
  const int64_t height = int64_t(y2) - y1 + 1;
  if (width > BlockSideLimit || height > BlockSideLimit || WideBlockLength(width, height) > int64_t(BlockLengthLimit)) {
    return false;
  }
  SetBlockHeader(buffer, uint16_t(width - 1), uint16_t(height - 1));
  const uint32_t planeBytes = PlaneRowBytes(uint32_t(width));
  uint8_t* row = buffer + BlockHeaderBytes;
  for (int64_t r = 0; r < height; ++r, row += BlockPlanes * planeBytes) {
    std::memset(row, 0, BlockPlanes * planeBytes);  // also the unused bits at the right end
    const int64_t sy = y1 + r;
    if (sy < 0 || sy > MaxY) continue;  // off the screen reads as colour 0
    const int64_t from = std::max<int64_t>(0, -int64_t(x1));
    const int64_t to = std::min<int64_t>(width - 1, MaxX - int64_t(x1));
    if (from > to) continue;
    // Eight pixels at a time into the four plane bytes that hold them; first the bytes
    // whose eight pixels all lie on the screen, from the first such one.
    int64_t byteStart = from & ~int64_t(7);
    if (byteStart == from) {
      const uint8_t* in = &screen.pixels[sy][x1 + from];
      for (; byteStart + 7 <= to; byteStart += 8, in += 8) {
        const uint64_t eight = LoadBytes(in, 8);
        const uint32_t byte = uint32_t(byteStart >> 3);
        row[byte] = uint8_t(GatherBits(eight >> 3));
        row[planeBytes + byte] = uint8_t(GatherBits(eight >> 2));
        row[2 * planeBytes + byte] = uint8_t(GatherBits(eight >> 1));
        row[3 * planeBytes + byte] = uint8_t(GatherBits(eight));
      }
    }
    for (; byteStart <= to; byteStart += 8) {
      unsigned b3 = 0, b2 = 0, b1 = 0, b0 = 0;
      const int64_t first = std::max(byteStart, from), last = std::min(byteStart + 7, to);
      const uint8_t* in = &screen.pixels[sy][x1 + first];
      if (last - first == 7) {
        uint64_t eight;  // a whole byte's pixels: each plane's bits gathered at once
        std::memcpy(&eight, in, sizeof eight);
        b3 = GatherBits(eight >> 3);
        b2 = GatherBits(eight >> 2);
        b1 = GatherBits(eight >> 1);
        b0 = GatherBits(eight);
      } else {
        for (int64_t i = first; i <= last; ++i) {
          const unsigned colour = *in++;
          const int shift = 7 - int(i & 7);
          b3 |= ((colour >> 3) & 1) << shift;
          b2 |= ((colour >> 2) & 1) << shift;
          b1 |= ((colour >> 1) & 1) << shift;
          b0 |= (colour & 1) << shift;
        }
      }
      const uint32_t byte = uint32_t(byteStart >> 3);
      row[byte] = uint8_t(b3);
      row[planeBytes + byte] = uint8_t(b2);
      row[2 * planeBytes + byte] = uint8_t(b1);
      row[3 * planeBytes + byte] = uint8_t(b0);
    }
  }
  uint8_t* trailer = row;  // the two further bytes end the block, always 0
  trailer[0] = 0;
  trailer[1] = 0;
  return true;
}

uint16_t ModelBlockSize(int x1, int y1, int x2, int y2) {
  const int64_t width = std::llabs(int64_t(x2) - x1) + 1;
  const int64_t height = std::llabs(int64_t(y2) - y1) + 1;
  const int64_t length = WideBlockLength(width, height);
  return length > int64_t(BlockLengthLimit) ? 0 : uint16_t(length);
}

uint8_t ModelReadPixel(const ScreenState& screen, int x, int y) { return OnScreen(x, y) ? screen.pixels[y][x] : 0; }

bool ModelPlotPixel(ScreenState& screen, int x, int y, uint8_t colour) {
  if (!OnScreen(x, y)) return false;
  uint8_t& pixel = screen.pixels[y][x];
  const bool changed = pixel != (colour & ColourMask);
  pixel = colour & ColourMask;
  return Counted(screen, changed);
}

bool ModelPlotRow(ScreenState& screen, int x, int y, const uint8_t* colours, int count, bool spareAfter) {
  if (y < 0 || y > MaxY || count <= 0) return false;
  const int64_t first = x < 0 ? -int64_t(x) : 0;
  const int64_t end = std::min<int64_t>(count, int64_t(ScreenWidth) - x);
  if (first >= end) return false;
  return ModelPlotOnRow(screen, int(x + first), y, colours + first, int(end - first), spareAfter);
}

bool ModelPlotOnRow(ScreenState& screen, int x, int y, const uint8_t* colours, int count, bool spareAfter) {
  // Eight pixels a word, masked together; the few left over as one word too.
  const uint8_t* in = colours;
  uint8_t* out = &screen.pixels[y][x];
  size_t n = size_t(count);
  uint64_t differ = 0;
  for (; n >= 8; n -= 8, in += 8, out += 8) {
    const uint64_t word = LoadBytes(in, 8) & ColourWordMask;
    differ |= LoadBytes(out, 8) ^ word;
    StoreBytes(out, word, 8);
  }
  if (n > 0) {
    // The last few: as a whole word where both sides have one (merged into the row's).
    const uint64_t mask = ~uint64_t(0) >> (64 - 8 * n);
    const uint64_t word = LoadBytes(in, spareAfter ? 8 : n) & ColourWordMask & mask;
    if (out + 8 <= &screen.pixels[y][0] + ScreenWidth) {
      const uint64_t row = LoadBytes(out, 8);
      differ |= (row & mask) ^ word;
      StoreBytes(out, (row & ~mask) | word, 8);
    } else {
      differ |= LoadBytes(out, n) ^ word;
      StoreBytes(out, word, n);
    }
  }
  return Counted(screen, differ != 0);
}

// Steps along the longer axis from its lower end (so a line and its reverse are the same
// pixels); the other coordinate at step i is the start plus i * delta / steps rounded half
// up. Only the steps that land on the screen are visited, so far-off ends cost nothing.
bool ModelDrawLine(ScreenState& screen, int x1, int y1, int x2, int y2, uint8_t colour) {
  colour &= ColourMask;
  bool changed = false;
  const bool alongX = std::llabs(int64_t(x2) - x1) >= std::llabs(int64_t(y2) - y1);
  // From the end with the smaller major coordinate, so the steps always run upwards.
  if (alongX ? x2 < x1 : y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t dx = int64_t(x2) - x1;
  const int64_t dy = int64_t(y2) - y1;
  const int64_t steps = alongX ? dx : dy;  // not negative after the swap
  const int64_t major0 = alongX ? x1 : y1;
  const int64_t minor0 = alongX ? y1 : x1;
  const int64_t minorDelta = alongX ? dy : dx;
  const int64_t minorSign = minorDelta < 0 ? -1 : 1;
  const int64_t minorSpan = std::llabs(minorDelta);
  const int64_t majorMax = alongX ? MaxX : MaxY;
  // Steps i with 0 <= major0 + i <= majorMax.
  const int64_t first = std::max<int64_t>(0, -major0);
  const int64_t last = std::min<int64_t>(steps, majorMax - major0);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t major = major0 + i;
    const int64_t minor = steps == 0 ? minor0 : minor0 + minorSign * ((2 * i * minorSpan + steps) / (2 * steps));
    const int64_t px = alongX ? major : minor;
    const int64_t py = alongX ? minor : major;
    if (!OnScreen(px, py)) continue;
    changed = changed || screen.pixels[py][px] != colour;
    screen.pixels[py][px] = colour;
  }
  return Counted(screen, changed);
}

bool ModelFillBox(ScreenState& screen, int x1, int y1, int x2, int y2, uint8_t colour) {
  Order(x1, x2);
  Order(y1, y2);
  colour &= ColourMask;
  const int left = std::max(x1, 0), right = std::min(x2, MaxX);
  const int top = std::max(y1, 0), bottom = std::min(y2, MaxY);
  bool changed = false;
  for (int y = top; y <= bottom && left <= right; ++y) {
    changed = changed || Differs(&screen.pixels[y][left], size_t(right - left + 1), colour);
    std::memset(&screen.pixels[y][left], colour, size_t(right - left + 1));
  }
  return Counted(screen, changed);
}

// Span fill over a work list: each pixel is marked seen once, and each span pushes at most
// one seed per run above and below it, so the work is linear in the pixels filled.
// Neighbours are the four sides, so a diagonal border line holds.
namespace {

constexpr uint64_t EveryByte = 0x0101010101010101ull;
constexpr uint64_t HighBits = 0x8080808080808080ull;

// The high bit of each byte of `word` that is zero; exact, as no sum leaves its byte.
uint64_t ZeroBytes(uint64_t word) { return ~(((word & ~HighBits) + ~HighBits) | word) & HighBits; }

using Bytes16 = uint8_t __attribute__((vector_size(16)));
struct Sixteen {
  uint64_t low, high;
};

// One row of the fill: the pixels and the marks, and what counts as open.
struct FillRow {
  const uint8_t* pixels;
  const uint8_t* seen;
  uint8_t border, pass;
  bool Open(int x) const { return pixels[x] != border && seen[x] != pass; }
  // The high bit of each of the eight pixels from x on that is closed.
  uint64_t Closed8(int x) const {
    return ZeroBytes(LoadBytes(pixels + x, 8) ^ (EveryByte * border)) |
           ZeroBytes(LoadBytes(seen + x, 8) ^ (EveryByte * pass));
  }
  // The sixteen pixels from x on, as two words with 0xFF in each byte that is closed: the
  // compiler's vector types give them in a few SIMD steps where it has them.
  Sixteen Closed16(int x) const {
    Bytes16 pixels16, seen16;
    std::memcpy(&pixels16, pixels + x, sizeof pixels16);
    std::memcpy(&seen16, seen + x, sizeof seen16);
    const Bytes16 none = {};
    const Bytes16 closed = Bytes16((pixels16 == none + border) | (seen16 == none + pass));
    Sixteen words;
    std::memcpy(&words, &closed, sizeof words);
    return words;
  }
};

bool AllClosed(Sixteen c) { return (c.low & c.high) == ~uint64_t(0); }
bool AllOpen(Sixteen c) { return (c.low | c.high) == 0; }

// Whether any pixel of the screen has `colour`: a row of sixteen-pixel compares at a time.
bool ScreenHolds(const ScreenState& screen, uint8_t colour) {
  const Bytes16 wanted = Bytes16{} + colour;
  for (const auto& line : screen.pixels) {
    Bytes16 found = {};
    for (int x = 0; x < ScreenWidth; x += 16) {
      Bytes16 sixteen;
      std::memcpy(&sixteen, line + x, sizeof sixteen);
      found |= Bytes16(sixteen == wanted);
    }
    Sixteen words;
    std::memcpy(&words, &found, sizeof words);
    if (!AllOpen(words)) return true;
  }
  return false;
}

}  // namespace

// Scanline fill: each seed grows to its whole open run of the row, which is filled, and
// the open runs right above and below it become seeds. Pixels of the fill colour may stay
// open (when it is not the border colour), so each fill marks what it filled. Rows are
// scanned eight pixels at a time where they are all open or all closed.
bool ModelFillRegion(ScreenState& screen, int x, int y, uint8_t borderColour, uint8_t colour) {
  borderColour &= ColourMask;
  colour &= ColourMask;
  if (!OnScreen(x, y)) return false;
  // A screen no step has changed is colour 0 all over, as it was made: that is known
  // without reading it, and reading its untouched pages first would map each twice.
  if (screen.changes == 0 && borderColour != 0) {
    std::memset(screen.pixels, colour, sizeof screen.pixels);
    return Counted(screen, colour != 0);
  }
  if (screen.pixels[y][x] == borderColour) return false;
  // With no pixel of the border colour anywhere, every pixel is open and joins the seed's
  // region: the whole screen takes the colour (SNAPPO's fill of its clear screen).
  if (!ScreenHolds(screen, borderColour)) {
    const bool changed = Differs(&screen.pixels[0][0], sizeof screen.pixels, colour);
    std::memset(screen.pixels, colour, sizeof screen.pixels);
    return Counted(screen, changed);
  }
  bool changed = false;
  // With no pixel of the fill colour on the screen before, a pixel has that colour exactly
  // when this fill filled it: the pixels are their own marks, and the marks (224 KB to
  // clear and keep) are left alone.
  const bool ownMarks = !ScreenHolds(screen, colour);
  if (!ownMarks && (screen.fillSeen.size() != size_t(ScreenPixels) || ++screen.fillPass == 0)) {
    screen.fillSeen.assign(ScreenPixels, 0);  // first fill, or the pass numbers went round
    screen.fillPass = 1;
  }
  const uint8_t pass = ownMarks ? colour : screen.fillPass;
  auto row = [&](int py) {
    const uint8_t* seen = ownMarks ? screen.pixels[py] : &screen.fillSeen[size_t(py) * ScreenWidth];
    return FillRow{screen.pixels[py], seen, borderColour, pass};
  };
  screen.fillQueue.clear();
  screen.fillQueue.push_back(uint32_t(y * ScreenWidth + x));
  while (!screen.fillQueue.empty()) {
    const uint32_t seed = screen.fillQueue.back();
    screen.fillQueue.pop_back();
    const int sy = int(seed / ScreenWidth), sx = int(seed % ScreenWidth);
    const FillRow here = row(sy);
    if (!here.Open(sx)) continue;
    int left = sx, right = sx;
    while (left > 0 && here.Open(left - 1)) --left;
    while (right + 16 <= MaxX && AllOpen(here.Closed16(right + 1))) right += 16;
    while (right + 8 <= MaxX && here.Closed8(right + 1) == 0) right += 8;
    while (right < MaxX && here.Open(right + 1)) ++right;
    changed = changed || Differs(screen.pixels[sy] + left, size_t(right - left + 1), colour);
    std::memset(screen.pixels[sy] + left, colour, size_t(right - left + 1));
    if (!ownMarks)
      std::memset(&screen.fillSeen[size_t(sy) * ScreenWidth + size_t(left)], pass, size_t(right - left + 1));
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny > MaxY) continue;
      const FillRow next = row(ny);
      bool inRun = false;
      for (int i = left; i <= right;) {
        if (i + 16 <= right + 1) {
          const Sixteen closed = next.Closed16(i);
          if (inRun ? AllOpen(closed) : AllClosed(closed)) {
            i += 16;  // all sixteen as the run stands
            continue;
          }
        }
        if (i + 8 <= right + 1) {
          const uint64_t closed = next.Closed8(i);
          if ((inRun && closed == 0) || (!inRun && closed == HighBits)) {
            i += 8;  // all eight as the run stands: nothing starts here
            continue;
          }
        }
        const bool open = next.Open(i);
        if (open && !inRun) screen.fillQueue.push_back(uint32_t(ny * ScreenWidth + i));
        inRun = open;
        ++i;
      }
    }
  }
  return Counted(screen, changed);
}
