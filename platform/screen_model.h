// The model of the EGA 640 x 350 16-colour screen: one colour number per pixel, the draw
// and fill colours, the mode, and the drawing steps on it. Pure logic: no machine, no
// window; the screen services (screen.cpp) and the backends build on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/screen_colours.h"  // StandardColours, RGB of each colour number
#include "common/services.h"

// Hardware palette values of the standard colour numbers 0..15 (the EGA default palette).
constexpr int8_t StandardPaletteValues[ScreenColours] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

constexpr uint8_t DefaultDrawColour = 15;  // lines and fills after EnterGraphics
constexpr int RequestKinds = 4;            // the kinds of request for input (InputAsk in platform/devices.h)
constexpr int ScreenPixels = ScreenWidth * ScreenHeight;

enum class ScreenMode : uint8_t {
  Text,            // before EnterGraphics, after LeaveGraphics or EnterTextMode
  Graphics,        // drawing allowed
  GraphicsFailed,  // EnterGraphics failed: still text, drawing ends the program
};

// Negative status codes of the display layer (as the classic graphics kernels number them).
constexpr int StatusOk = 0;
constexpr int StatusNotInitialised = -1;  // a drawing operation without graphics mode
constexpr int StatusNoDisplay = -2;       // no display could be opened
constexpr int StatusBlockTooLarge = -11;  // GrabBlock of a rectangle whose block exceeds 65535

struct ScreenState {
  // Colour numbers 0..15. No initialiser: a ScreenState made with `()` (make_unique) is
  // zeroed whole, and the machine's own is made on zeroed storage (RunProgram), so that
  // its pages are only mapped once drawn on.
  uint8_t pixels[ScreenHeight][ScreenWidth];
  uint8_t drawColour = DefaultDrawColour;
  uint8_t fillColour = DefaultDrawColour;
  ScreenMode mode = ScreenMode::Text;
  int status = StatusOk;         // reported and reset by GraphicsStatus
  uint64_t changes = 0;          // bumped by each step that changed a pixel; the window redraws on it
  bool drawnSinceAsk = false;    // drawn since the program last asked for input
  bool changedSinceAsk = false;  // and of that, a step changed a pixel
  uint64_t drawTrace = 0;        // a hash of the steps drawn since then (reset by the input timing)
  // The trace of the drawing before the last request of each kind (0: none), by which the
  // window's timing tells a loop that repaints the same from one drawing something new.
  uint64_t askTraces[RequestKinds] = {};
  const uint8_t* driverImage = nullptr;  // registered by the program; kept, never read
  uint32_t driverImageLength = 0;
  std::vector<uint32_t> fillQueue;  // FillRegion's work list, kept between fills
  // A pixel is filled in this fill when its mark equals `fillPass`; a new pass number per
  // fill spares clearing the marks, so a fill costs what it fills, not the whole screen.
  // One byte a mark: the marks are cleared once in 255 fills, and a first fill touches
  // 224 KB, not four times that.
  std::vector<uint8_t> fillSeen;
  uint8_t fillPass = 0;
};

// Drawing steps on the model. Coordinates may lie anywhere; what falls off the screen is
// clipped as each step describes. Each step that draws tells whether it changed a pixel,
// and bumps `changes` only then: drawing what is there already changes nothing.
bool ModelClear(ScreenState& screen);
bool ModelDrawBlock(ScreenState& screen, int x, int y, const uint8_t* block, BlockMode mode);
// Writes the whole block (BlockLength of the rectangle) into `buffer`; false, writing
// nothing, when that block would exceed 65535 bytes.
bool ModelGrabBlock(const ScreenState& screen, int x1, int y1, int x2, int y2, uint8_t* buffer);
uint16_t ModelBlockSize(int x1, int y1, int x2, int y2);
uint8_t ModelReadPixel(const ScreenState& screen, int x, int y);
bool ModelPlotPixel(ScreenState& screen, int x, int y, uint8_t colour);
// `count` pixels from (x, y) rightwards; what falls off the screen is clipped. With
// `spareAfter`, seven bytes past the colours may be read too (colours on the screen).
bool ModelPlotRow(ScreenState& screen, int x, int y, const uint8_t* colours, int count, bool spareAfter = false);
// The same for a piece that lies on the screen whole (y < ScreenHeight, 0 <= x, 1 <= count
// <= ScreenWidth - x), unclipped.
bool ModelPlotOnRow(ScreenState& screen, int x, int y, const uint8_t* colours, int count, bool spareAfter);
// Up to eight bytes of a row as one word, the first lowest, and back: the screen and the
// headless trace take a decoder's few pixels at once. `n` is 1..8; the rest of the word is 0.
[[gnu::always_inline]] inline uint64_t LoadBytes(const uint8_t* bytes, size_t n) {
  uint64_t word = 0;
  if (n == 8) {
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  size_t at = 0;
  if (n & 4) {
    uint32_t four;
    std::memcpy(&four, bytes, sizeof four);
    word = four;
    at = 4;
  }
  if (n & 2) {
    uint16_t two;
    std::memcpy(&two, bytes + at, sizeof two);
    word |= uint64_t(two) << (8 * at);
    at += 2;
  }
  if (n & 1) word |= uint64_t(bytes[at]) << (8 * at);
  return word;
}

[[gnu::always_inline]] inline void StoreBytes(uint8_t* out, uint64_t word, size_t n) {
  if (n == 8) {
    std::memcpy(out, &word, sizeof word);
    return;
  }
  if (n & 4) {
    const uint32_t four = uint32_t(word);
    std::memcpy(out, &four, sizeof four);
    out += 4, word >>= 32;
  }
  if (n & 2) {
    const uint16_t two = uint16_t(word);
    std::memcpy(out, &two, sizeof two);
    out += 2, word >>= 16;
  }
  if (n & 1) *out = uint8_t(word);
}

constexpr uint64_t ColourWordMask = 0x0101010101010101ull * ColourMask;  // each byte a colour number

// The first n bytes of a word (n = 0..8), and their colour bits: bytes past them are no
// pixels.
constexpr uint64_t FirstBytesMask[9] = {
    0, 0xFFull, 0xFFFFull, 0xFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFFFull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull, ~0ull};
constexpr uint64_t ColourBytesMask[9] = {
    FirstBytesMask[0] & ColourWordMask, FirstBytesMask[1] & ColourWordMask, FirstBytesMask[2] & ColourWordMask,
    FirstBytesMask[3] & ColourWordMask, FirstBytesMask[4] & ColourWordMask, FirstBytesMask[5] & ColourWordMask,
    FirstBytesMask[6] & ColourWordMask, FirstBytesMask[7] & ColourWordMask, FirstBytesMask[8] & ColourWordMask};

// 1..8 pixels whose colours come packed in `word` (LoadBytes; bytes past `count` are
// ignored) where a whole word of the row starts (y < ScreenHeight, 0 <= x <= ScreenWidth
// - 8): the short way for a decoder's strings, which are mostly that short. The pixels are
// merged into the word, the rest written back as it was. True when a pixel changed. The
// place is given as the piece's first pixel on the screen; ModelPlotWholeWord takes x, y.
inline bool ModelPlotWholeWordAt(ScreenState& screen, uint8_t* at, uint64_t word, int count) {
  const uint64_t mask = FirstBytesMask[count];
  word &= ColourBytesMask[count];
  const uint64_t row = LoadBytes(at, 8);
  const bool changed = (row & mask) != word;
  StoreBytes(at, (row & ~mask) | word, 8);
  screen.changes += changed;
  return changed;
}

inline bool ModelPlotWholeWord(ScreenState& screen, int x, int y, uint64_t word, int count) {
  return ModelPlotWholeWordAt(screen, &screen.pixels[y][x], word, count);
}

// A piece of eight pixels or more from `at` that lies on the screen whole, its colours
// not among the pixels it draws after the first: in whole words, the last one ending at
// the piece's last pixel, over pixels just drawn with the colours they got. Its old
// pixels there are read before anything is drawn, so that no load waits for a store. True
// when a pixel changed.
[[gnu::always_inline]] inline bool ModelPlotLongPieceAt(ScreenState& screen, uint8_t* at, const uint8_t* colours,
                                                        int count) {
  const size_t last = size_t(count) - 8;
  const uint64_t lastBefore = LoadBytes(at + last, 8);
  uint64_t differ = 0;
  for (size_t i = 0; i < last; i += 8) {
    const uint64_t word = LoadBytes(colours + i, 8) & ColourWordMask;
    differ |= LoadBytes(at + i, 8) ^ word;
    StoreBytes(at + i, word, 8);
  }
  // Pixels of the last word that a word before it drew already changed there, if at all.
  const uint64_t word = LoadBytes(colours + last, 8) & ColourWordMask;
  differ |= lastBefore ^ word;
  StoreBytes(at + last, word, 8);
  const bool changed = differ != 0;
  screen.changes += changed;
  return changed;
}

bool ModelDrawLine(ScreenState& screen, int x1, int y1, int x2, int y2, uint8_t colour);
bool ModelFillBox(ScreenState& screen, int x1, int y1, int x2, int y2, uint8_t colour);
bool ModelFillRegion(ScreenState& screen, int x, int y, uint8_t borderColour, uint8_t colour);
