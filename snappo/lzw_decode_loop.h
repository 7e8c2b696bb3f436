// The LZW decoding loop over a sink given at compile time. DecodePicture runs it over
// the plain hooks; SNAPPO runs it over its screen, so that the drawing and the key test
// asked for every code are taken into the loop instead of being called through pointers
// (a call per code costs about as much as decoding the code).
//
// A sink has `const uint8_t* screen` (as DecodeHooks::screen), `void Plot(int x, int y,
// const uint8_t* colours, int count)` (as DecodeHooks::plot), `bool Escape()` (as
// DecodeHooks::escape: asked once per code, true ends the decode), `void BeginRow(int y)`
// (told whenever the row drawn on may have changed), `bool PlotThenEscape(int x, int y,
// const uint8_t* colours, int count)`: Plot on the row begun, then Escape, as one step,
// and `bool PlotWordThenEscape(int x, int y, uint64_t colours, int count)`: the same for
// up to eight pixels packed in a word (as PlotPixelWord), which most codes take.
#pragma once

#include <algorithm>

#include "common/machine.h"
#include "common/services.h"
#include "snappo/lzw_decoder.h"

static_assert(OutputStackSize <= int(ScreenSpanLengthMask) &&
              (uint64_t(ScreenWidth) * ScreenHeight << ScreenSpanLengthBits) < (uint64_t(1) << 32));

// Draws `count` pixels from the current position over the end of its row, a row piece at a
// time, as that many single pixels would be drawn. The placement goes in and comes back by
// value, so that the decoder's own values never leave its registers for a call.
template <class Sink>
[[gnu::noinline]] PixelPlacement PlotOverRows(PixelPlacement place, Sink& sink, const uint8_t* colours,
                                              uint32_t count) {
  while (count > 0) {
    // Pixels left in this row; PixelX only passes ImageWidth when that is 0, and then
    // the row ends where the 16-bit column wraps.
    uint32_t room = uint16_t(place.ImageWidth - place.PixelX);
    if (room == 0) room = 0x10000;
    const uint32_t n = count < room ? count : room;
    sink.Plot(place.PixelX, place.PixelY, colours, int(n));
    colours += n;
    count -= n;
    place.PixelX = uint16_t(place.PixelX + n);
    if (n == room) NextRow(place);
  }
  return place;
}

namespace lzw_loop {

// Bits the code reader's short way keeps from the end of the data: with a code's last bit
// 8 bits before it, its first byte lies two bytes before the end at least, and the four
// bytes read from there reach into the buffer's second spare byte at most.
constexpr uint32_t ShortWayMargin = 8;
// A copied string is loaded as eight bytes from its first pixel (GetQuad), so no string
// is noted that starts in the screen's last seven bytes: a noted string ends, with the
// pixel after it, before this offset.
constexpr uint32_t CopyWordEnd = uint32_t(ScreenWidth) * ScreenHeight - 7;
static_assert(WindowSpareBytes >= 2, "the short way's four bytes");

// The loop's working values. They live in locals while the loop runs, so that they stay
// in registers, and go back into LzwState and PixelPlacement whenever the loop returns.
template <class Sink>
struct Decoder {
  uint32_t bitPosition, codeWidth, codeMask, nextCode, oldCode;
  // An entry made while nextCode + 1 stays below this fits the table and leaves the code
  // width as it is (FollowWidth); the code limit is 2^codeWidth.
  uint32_t enterLimit;
  uint8_t firstPixel;
  const uint8_t* bytes;  // DataBuffer1, which the join fills anew in place
  uint32_t bitEnd;       // bits of DataBuffer1 the code reader may take
  bool joinPending;      // DataBuffer2 still waits to be joined on
  // The code reader's short way ends here: at bitEnd, or before the join when one waits.
  uint32_t shortEnd;
  PixelPlacement place;
  // The screen strings are copied from (null: every string is walked), and the column
  // where its rows end for the picture: the picture's width, at most the screen's.
  const uint8_t* screen;
  uint32_t rowEnd;
  bool copying;       // LzwState::copying; false without a screen
  uint32_t nextSpan;  // LzwState::nextSpan
  // The current pixel by its offset in the screen's rows, which stands for place.PixelX
  // while the loop runs (PixelX is offset - rowBase: SyncPlace), the offset where the row
  // ends (the pixels left in it, as PlotOverRows counts them, after the current one), and
  // the offset a noted string must end before: the row's rowEnd while copying on a row of
  // the screen, else 0 (nothing noted).
  uint32_t offset, rowBase, rowStop, spanLimit;

  Decoder(const LzwState& lzw, const PixelPlacement& at, const GifData& data, Sink& sink)
      : bitPosition(lzw.BitPosition),
        codeWidth(lzw.CodeWidth),
        codeMask(lzw.CodeMask),
        nextCode(lzw.NextCode),
        oldCode(lzw.OldCode),
        firstPixel(lzw.FirstPixel),
        bytes(data.DataBuffer1),
        bitEnd(8 * data.dataEnd),
        joinPending(data.SecondInUse),
        place(at),
        screen(sink.screen),
        rowEnd(at.ImageWidth < ScreenWidth ? at.ImageWidth : uint32_t(ScreenWidth)),
        copying(lzw.copying && sink.screen != nullptr),
        nextSpan(lzw.nextSpan) {
    FollowRow(sink);
    FollowJoin();
    FollowWidth();
  }

  // After the code width changed.
  void FollowWidth() { enterLimit = codeWidth < MaxCodeWidth ? 1u << codeWidth : uint32_t(CodeTableSize); }

  // After the row or the copying changed; place.PixelX as it stands.
  void FollowRow(Sink& sink) {
    sink.BeginRow(place.PixelY);
    rowBase = uint32_t(place.PixelY) * ScreenWidth;
    offset = rowBase + place.PixelX;
    rowStop = offset + uint16_t(place.ImageWidth - place.PixelX);
    spanLimit = copying && place.PixelY < ScreenHeight ? std::min(rowBase + rowEnd, CopyWordEnd) : 0;
  }

  // place.PixelX from the offset, which alone moves along a row.
  void SyncPlace() { place.PixelX = uint16_t(offset - rowBase); }

  // The short way reads four bytes: it stops a byte before the last, so that they all lie
  // in the buffer with its spare bytes.
  void FollowJoin() {
    const uint32_t end = bitEnd > ShortWayMargin ? bitEnd - ShortWayMargin : 0;
    shortEnd = joinPending && end > 8 * JoinThreshold ? 8 * JoinThreshold : end;
  }

  DecodeEnd Leave(DecodeEnd end, LzwState& lzw, PixelPlacement& at) {
    SyncPlace();
    lzw.BitPosition = bitPosition;
    lzw.CodeWidth = uint8_t(codeWidth);
    lzw.CodeLimit = uint16_t(1u << codeWidth);
    lzw.CodeMask = uint16_t(codeMask);
    lzw.NextCode = uint16_t(nextCode);
    lzw.OldCode = uint16_t(oldCode);
    lzw.FirstPixel = firstPixel;
    lzw.copying = copying;
    lzw.nextSpan = nextSpan;
    at = place;
    return end;
  }

  // Draws the string of the code that becomes oldCode, then asks the sink's Escape, whose
  // answer it returns; `steady` when the table gives the string back for as long as the
  // code stays. While every string is, the entry made from this one next may be copied
  // from the screen: this string and the pixel after it, when they lie in one row of the
  // picture on the screen. A string cut by the walk is never longer than the stack; one
  // that fits is whole.
  [[gnu::always_inline]] bool DrawThenEscape(Sink& sink, const uint8_t* colours, uint64_t word, uint32_t count,
                                             bool steady) {
    if (!steady && copying) [[unlikely]] {
      copying = false;
      SyncPlace();
      FollowRow(sink);
    }
    // Most strings end before their row does: one piece, and the row goes on.
    if (offset + count < rowStop) [[likely]] {
      const uint32_t span = offset << ScreenSpanLengthBits | (count + 1);
      const int x = int(offset - rowBase);
      offset += count;
      if (count - 1 < 8) [[likely]] {  // every string has a pixel at least
        nextSpan = offset < spanLimit ? span : 0;
        return sink.PlotWordThenEscape(x, place.PixelY, word, int(count));
      }
      nextSpan = offset < spanLimit && count + 1 < uint32_t(OutputStackSize) ? span : 0;
      return sink.PlotThenEscape(x, place.PixelY, colours, int(count));
    }
    // Over the row's end: the pixel after it is not in this row.
    nextSpan = 0;
    SyncPlace();
    place = PlotOverRows(place, sink, colours, count);
    FollowRow(sink);
    return sink.Escape();
  }

  // Takes the next code; false when its bits would reach past the data the buffers hold.
  // The short way reads four bytes (FollowJoin), the edge three: bytes past a code only
  // feed bits that the mask removes, and the buffers' spare bytes keep them readable.
  [[gnu::always_inline]] bool TakeCode(GifData& data, const BufferHooks& buffers, uint32_t& code) {
    if (bitPosition + codeWidth > shortEnd) [[unlikely]] {
      return TakeCodeAtEdge(data, buffers, code);
    }
    const uint32_t window = GetLong(bytes + bitPosition / 8);
    code = (window >> (bitPosition % 8)) & codeMask;
    bitPosition += codeWidth;
    return true;
  }

  // The same near the end of the data or at the join.
  bool TakeCodeAtEdge(GifData& data, const BufferHooks& buffers, uint32_t& code) {
    if (bitPosition + codeWidth > bitEnd) return false;
    const uint32_t i = bitPosition / 8;
    const uint32_t window = GetWord(bytes + i) | uint32_t(bytes[i + 2]) << 16;
    code = (window >> (bitPosition % 8)) & codeMask;
    if (joinPending && i >= JoinThreshold) {
      JoinBuffers(data, i, buffers);
      joinPending = false;
      bitPosition %= 8;
      bitEnd = 8 * data.dataEnd;
    }
    FollowJoin();
    bitPosition += codeWidth;
    return true;
  }

  void ResetCodeWidth(const LzwState& lzw) {
    codeWidth = lzw.InitialCodeWidth;
    nextCode = lzw.FirstFreeCode;
    codeMask = CodeMaskTable[codeWidth];
    FollowWidth();
  }

  // Finds the string of `code` (a code the table holds, or the one being defined) and
  // enters the string of the previous code plus this one's first pixel. The string is
  // copied from the screen or walked onto the stack; `steady` as for Draw.
  // Its first eight pixels come in `word` too (GetQuad order).
  [[gnu::always_inline]] void DecodeString(LzwState& lzw, uint32_t code, const uint8_t*& colours, uint64_t& word,
                                           uint32_t& count, bool& steady) {
    if (code < nextCode) [[likely]] {
      const uint32_t span = lzw.screenSpan[code];
      if (span != 0) [[likely]] {
        // Drawn before in one row of the screen: copied from there, no walk.
        colours = screen + (span >> ScreenSpanLengthBits);
        word = GetQuad(colours);  // on the screen whole (CopyWordEnd)
        count = span & ScreenSpanLengthMask;
        steady = true;
        Enter(lzw, code, uint8_t(word));  // from what oldCode drew, before this string is noted
        return;
      }
    }
    uint8_t* const stack = lzw.OutputStack;
    const uint16_t* const prefix = lzw.Prefix;
    const uint8_t* const suffix = lzw.Suffix;
    const uint32_t largestRoot = lzw.largestRoot;
    uint8_t* out = stack + OutputStackSize;  // the string grows downwards from here
    uint32_t cur = code;
    // The pixels shifted in from the top as they are walked, last first: the first eight
    // end up in order from the low byte.
    uint64_t packed = 0;
    if (code >= nextCode) {
      cur = oldCode;
      *--out = firstPixel;
      packed = firstPixel;
    }
    // The last place on the stack is kept for the first pixel; a longer chain only comes
    // from a corrupt stream and is cut.
    while (cur > largestRoot && out > stack + 1) {
      *--out = suffix[cur];
      packed = packed << 8 | suffix[cur];
      cur = prefix[cur];
    }
    const uint8_t first = uint8_t(cur & lzw.PixelMask);
    *--out = first;
    word = packed << 8 | first;
    colours = out;
    count = uint32_t(stack + OutputStackSize - out);
    // Unsteady: a code past the one being defined, whose entry, once made, holds another
    // string than the one drawn now, and a code between the roots and the first entry,
    // which no entry ever defines. The code being defined is steady: it is made now.
    steady = code <= nextCode && (code <= largestRoot || code >= lzw.FirstFreeCode);
    Enter(lzw, code, first);
  }

  // The entry of the previous code plus `first`, this string's first pixel; the code
  // width grows as the table does.
  void Enter(LzwState& lzw, uint32_t code, uint8_t first) {
    firstPixel = first;
    // Mostly the entry fits and the width stays: one test.
    if (nextCode + 1 < enterLimit) [[likely]] {
      EnterAt(lzw, code);
      return;
    }
    // A full table takes no more entries until the next clear code.
    if (nextCode < CodeTableSize) EnterAt(lzw, code);
    oldCode = code;
    if (nextCode >= 1u << codeWidth && codeWidth < MaxCodeWidth) {
      ++codeWidth;
      codeMask = CodeMaskTable[codeWidth];
      FollowWidth();
    }
  }

  void EnterAt(LzwState& lzw, uint32_t code) {
    lzw.Prefix[nextCode] = uint16_t(oldCode);
    lzw.Suffix[nextCode] = firstPixel;
    lzw.screenSpan[nextCode] = nextSpan;  // 0 without a screen
    ++nextCode;
    oldCode = code;
  }
};

}  // namespace lzw_loop

// The decoding loop, from the current bit position to the end code, the data limit or
// the sink's stop; a function of its own, so that its values have the registers to
// themselves. The sink (a few pointers) is taken by value: a copy of the loop's own is
// read from where the loop keeps it, not through the caller's.
template <class Sink>
[[gnu::noinline]] DecodeEnd DecodeInto(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                                       Sink sink) {
  lzw_loop::Decoder<Sink> d(lzw, place, data, sink);
  const uint32_t clearCode = lzw.ClearCode;
  const uint32_t endCode = lzw.EndCode;  // always clearCode + 1 (SetLzwStartValues)
  for (;;) {
    uint32_t code = 0;
    if (!d.TakeCode(data, buffers, code)) return d.Leave(DecodeEnd::DataLimit, lzw, place);
    // The clear code and the end code follow each other: one test for both.
    if (code - clearCode > 1) [[likely]] {
      const uint8_t* colours;
      uint64_t word;
      uint32_t count;
      bool steady;
      d.DecodeString(lzw, code, colours, word, count, steady);
      if (d.DrawThenEscape(sink, colours, word, count, steady)) [[unlikely]] {
        return d.Leave(DecodeEnd::Escape, lzw, place);
      }
      continue;
    }
    if (code == endCode) return d.Leave(DecodeEnd::EndCode, lzw, place);
    d.ResetCodeWidth(lzw);
    // The code after a clear code is drawn as a root, whatever its value; the table
    // starts afresh, and with it the copies.
    if (!d.TakeCode(data, buffers, code)) return d.Leave(DecodeEnd::DataLimit, lzw, place);
    d.oldCode = code;
    d.firstPixel = uint8_t(code & lzw.PixelMask);
    d.copying = d.screen != nullptr;
    d.SyncPlace();
    d.FollowRow(sink);
    // A code that is no root draws one pixel, but the table gives another string for it.
    const uint8_t root = d.firstPixel;
    if (d.DrawThenEscape(sink, &root, root, 1, code <= lzw.largestRoot)) return d.Leave(DecodeEnd::Escape, lzw, place);
    if (code == endCode) return d.Leave(DecodeEnd::EndCode, lzw, place);
  }
}
