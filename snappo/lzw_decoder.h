// SNAPPO's LZW decoder: the variable-width code reader over DataBuffer1, the decoding
// loop with its string table, and the placement of each pixel the moment it is decoded,
// row after row or in the four interlace passes. Pure logic: pixels go to a sink, the
// keyboard is asked through a hook once per code. The loop itself: lzw_decode_loop.h.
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
// A screen span: the offset of a string's first pixel, and below it its length (< OutputStackSize).
constexpr uint32_t ScreenSpanLengthBits = 11;
constexpr uint32_t ScreenSpanLengthMask = (1u << ScreenSpanLengthBits) - 1;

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
  // The tables have no initialiser: a state made with `{}` or `()`, or on zeroed storage
  // (MakeProgramState), starts with them zero, and only the pages a picture uses are
  // mapped.
  uint16_t Prefix[CodeTableSize];
  uint8_t Suffix[CodeTableSize];
  // Filled from its top down, so a string lies in order at its end and is drawn from
  // there in one go.
  uint8_t OutputStack[OutputStackSize];
  uint16_t OldCode = 0;
  uint8_t FirstPixel = 0;
  // Where the string of each code was drawn, when the screen can give it back: the offset
  // of its first pixel in the screen's rows above ScreenSpanLengthBits, its length below;
  // 0 when it lies elsewhere (off the screen, over two rows) or may differ from what the
  // walk gives. Such a string is copied from the screen instead of walked along the table.
  uint32_t screenSpan[CodeTableSize];
  // Whether each string drawn since the last clear code is the one the table gives for
  // its code for as long as the code stays. A code past the one being defined, a table
  // code right after a clear code, or a code no entry defines draws another: from then on
  // no new entry is copied (those noted stay right), until the next clear code.
  bool copying = false;
  // The screen span of the next entry, made from the string of OldCode as drawn and the
  // pixel after it, when the screen gives that back (0 when not).
  uint32_t nextSpan = 0;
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

// The decoding loop, from the current bit position to the end code, the data limit or
// the keyboard's stop.
DecodeEnd DecodePicture(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                        const DecodeHooks& hooks);
