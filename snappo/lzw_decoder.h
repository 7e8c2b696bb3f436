// SNAPPO's LZW decoder: the variable-width code reader over DataBuffer1, the decoding
// loop with its string table, and the placement of each pixel the moment it is decoded,
// row after row or in the four interlace passes. Pure logic: pixels go to a sink, the
// keyboard is asked through a hook once per code.
#pragma once

#include <cstdint>

#include "snappo/gif_reader.h"

constexpr int CodeTableSize = 4096;  // codes of at most 12 bits
constexpr int MaxCodeWidth = 12;

// Start values and widening steps of the code reader, looked up rather than shifted.
extern const uint16_t ClearCodeTable[MinCodeSizeHighest + 1];  // minimum code size n = 0..8 -> 2^n
extern const uint16_t CodeLimitTable[MaxCodeWidth + 1];        // code width w = 2..11 -> 2^w (other entries 0)
extern const uint16_t CodeMaskTable[MaxCodeWidth + 1];         // code width w = 3..12 -> 2^w - 1 (other entries 0)
constexpr int OutputStackSize = 1025;                          // longest string walked; a corrupt chain is cut here

struct LzwState {
  uint32_t BitPosition = 0;  // first bit of the next code in DataBuffer1, GIF bit order
  uint8_t CodeWidth = 0;
  uint8_t InitialCodeWidth = 0;
  uint16_t CodeLimit = 0;
  uint16_t CodeMask = 0;
  uint16_t ClearCode = 0;
  uint16_t EndCode = 0;
  uint16_t FirstFreeCode = 0;
  uint16_t NextCode = 0;
  uint8_t PixelMask = 0;
  // Codes up to here are roots: PixelMask, or ClearCode - 1 when the minimum code size is
  // below the bits per pixel (a picture that uses fewer colours than its table holds), so
  // that the codes from ClearCode + 2 up to PixelMask are table codes as they are meant.
  uint16_t largestRoot = 0;
  uint16_t Prefix[CodeTableSize] = {};
  uint8_t Suffix[CodeTableSize] = {};
  // Filled from its top down, so a string lies in order at its end and is drawn from
  // there in one go.
  uint8_t OutputStack[OutputStackSize] = {};
  uint16_t OldCode = 0;
  uint8_t FirstPixel = 0;
  // Where the string of each code was drawn, when the screen can give it back: the offset
  // of its first pixel in the screen's rows and its length, 0 when it lies elsewhere (off
  // the screen, over two rows) or may differ from what the walk gives. Such a string is
  // copied from the screen instead of walked along the table.
  uint32_t screenStart[CodeTableSize] = {};
  uint16_t screenLength[CodeTableSize] = {};
  // Whether the walk of a code gives the same string for as long as the code is in the
  // table: its chain runs through entries made before it, down to a root. A chain through
  // an entry still to be made (after a code past the one being defined, or a table code
  // right after a clear code) changes once that entry is made.
  bool steady[CodeTableSize] = {};
  // The same for the string of OldCode, from which the next entry is made.
  bool lastSteady = false;
  uint32_t lastStart = 0;
  uint32_t lastLength = 0;  // 0: not to be copied
  uint32_t lastEndX = 0;    // the column after its last pixel
};

struct PixelPlacement {
  uint16_t PixelX = 0;
  uint16_t PixelY = 0;
  uint8_t InterlacePass = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  bool Interlaced = false;
};

// Where decoded pixels go and how the keyboard is asked. `plot` draws `count` pixels of
// one row from (x, y) rightwards, each exactly as a single pixel would be drawn, and
// ignores those outside its screen; x may run up to 65535 + count. `colours` may point
// into `screen`. `escape`, when set, is asked once per code and answers true to end the
// decode. `screen`, when set, is what `plot` draws on, read back: ScreenWidth x
// ScreenHeight colour numbers, row after row, left as drawn while the decode runs.
struct DecodeHooks {
  void (*plot)(void* context, int x, int y, const uint8_t* colours, int count) = nullptr;
  bool (*escape)(void* context) = nullptr;
  void* context = nullptr;
  const uint8_t* screen = nullptr;
};

enum class DecodeEnd : uint8_t {
  EndCode,    // the end code was read
  DataLimit,  // the next code would reach past the stream data the buffers hold
  Escape,     // the keyboard hook asked to stop
};

// Start values from the header: code values, widths, limits, pixel mask and placement.
void SetLzwStartValues(const GifHeader& header, LzwState& lzw, PixelPlacement& place);

// Interlace passes: rows 0, 8, 16... then 4, 12... then 2, 6... then 1, 3, 5...
constexpr int LastInterlacePass = 3;
constexpr uint8_t InterlaceStart[LastInterlacePass + 1] = {0, 4, 2, 1};
constexpr uint8_t InterlaceStep[LastInterlacePass + 1] = {8, 8, 4, 2};

// Moves the position on after the last pixel of a row (PixelX has reached ImageWidth):
// the next row, or in an interlaced picture the next row of the pass, where a pass that
// has run past ImageHeight hands on to the next one. A picture less than five rows high
// stores no rows for the passes that would start below it, so those are passed over too.
inline void NextRow(PixelPlacement& place) {
  place.PixelX = 0;
  if (!place.Interlaced) {
    ++place.PixelY;
    return;
  }
  place.PixelY = uint16_t(place.PixelY + InterlaceStep[place.InterlacePass]);
  // The last pass hands on to nothing: PixelY keeps growing.
  while (place.InterlacePass < LastInterlacePass && place.PixelY >= place.ImageHeight) {
    ++place.InterlacePass;
    place.PixelY = InterlaceStart[place.InterlacePass];
  }
}

// Draws `count` pixels one after the other from the current position, as that many
// PlotNext calls would: handed to the sink a row piece at a time.
inline void PlotString(PixelPlacement& place, const DecodeHooks& hooks, const uint8_t* colours, uint32_t count) {
  // Most strings end before their row does: one piece, and the row goes on.
  if (count < uint16_t(place.ImageWidth - place.PixelX)) {
    hooks.plot(hooks.context, place.PixelX, place.PixelY, colours, int(count));
    place.PixelX = uint16_t(place.PixelX + count);
    return;
  }
  while (count > 0) {
    // Pixels left in this row; PixelX only passes ImageWidth when that is 0, and then
    // the row ends where the 16-bit column wraps.
    uint32_t room = uint16_t(place.ImageWidth - place.PixelX);
    if (room == 0) room = 0x10000;
    uint32_t n = count < room ? count : room;
    hooks.plot(hooks.context, place.PixelX, place.PixelY, colours, int(n));
    colours += n;
    count -= n;
    place.PixelX = uint16_t(place.PixelX + n);
    if (n == room) NextRow(place);
  }
}

inline void PlotNext(PixelPlacement& place, const DecodeHooks& hooks, uint8_t colour) {
  PlotString(place, hooks, &colour, 1);
}

// The decoding loop, from the current bit position to the end code, the data limit or
// the keyboard's stop.
DecodeEnd DecodePicture(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                        const DecodeHooks& hooks);
