#include "snappo/lzw_decoder.h"

#include "common/machine.h"
#include "common/services.h"

const uint16_t ClearCodeTable[MinCodeSizeHighest + 1] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
const uint16_t CodeLimitTable[MaxCodeWidth + 1] = {0, 0, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 0};
const uint16_t CodeMaskTable[MaxCodeWidth + 1] = {0, 0, 0, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};

void SetLzwStartValues(const GifHeader& header, LzwState& lzw, PixelPlacement& place) {
  uint8_t m = header.minCodeSize;
  lzw.ClearCode = ClearCodeTable[m];
  lzw.EndCode = uint16_t(lzw.ClearCode + 1);
  lzw.FirstFreeCode = uint16_t(lzw.ClearCode + 2);
  lzw.NextCode = lzw.FirstFreeCode;
  lzw.InitialCodeWidth = lzw.CodeWidth = uint8_t(m + 1);
  lzw.CodeLimit = CodeLimitTable[m + 1];
  lzw.CodeMask = CodeMaskTable[m + 1];
  lzw.PixelMask = header.PixelMask;
  lzw.largestRoot = lzw.ClearCode <= lzw.PixelMask ? uint16_t(lzw.ClearCode - 1) : lzw.PixelMask;
  place.ImageWidth = header.ImageWidth;
  place.ImageHeight = header.ImageHeight;
  place.Interlaced = header.Interlaced;
}

namespace {

// The decoding loop's working values. They live in locals while the loop runs, so that
// they stay in registers across the calls of the hooks (which never see the table state),
// and go back into LzwState and PixelPlacement whenever the loop returns.
struct Decoder {
  uint32_t bitPosition, codeWidth, codeLimit, codeMask, nextCode, oldCode;
  uint8_t firstPixel;
  uint32_t bitEnd;   // bits of DataBuffer1 the code reader may take
  bool joinPending;  // DataBuffer2 still waits to be joined on
  PixelPlacement place;
  // The screen strings are copied from (null: every string is walked), and the column
  // where its rows end for the picture: the picture's width, at most the screen's.
  const uint8_t* screen;
  uint32_t rowEnd;
  uint32_t lastStart, lastLength, lastEndX;  // the string of oldCode as drawn (LzwState)
  bool lastSteady;

  Decoder(const LzwState& lzw, const PixelPlacement& at, const GifData& data, const DecodeHooks& hooks)
      : bitPosition(lzw.BitPosition),
        codeWidth(lzw.CodeWidth),
        codeLimit(lzw.CodeLimit),
        codeMask(lzw.CodeMask),
        nextCode(lzw.NextCode),
        oldCode(lzw.OldCode),
        firstPixel(lzw.FirstPixel),
        bitEnd(8 * data.dataEnd),
        joinPending(data.SecondInUse),
        place(at),
        screen(hooks.screen),
        rowEnd(at.ImageWidth < ScreenWidth ? at.ImageWidth : uint32_t(ScreenWidth)),
        lastStart(lzw.lastStart),
        lastLength(lzw.lastLength),
        lastEndX(lzw.lastEndX),
        lastSteady(lzw.lastSteady) {}

  DecodeEnd Leave(DecodeEnd end, LzwState& lzw, PixelPlacement& at) const {
    lzw.BitPosition = bitPosition;
    lzw.CodeWidth = uint8_t(codeWidth);
    lzw.CodeLimit = uint16_t(codeLimit);
    lzw.CodeMask = uint16_t(codeMask);
    lzw.NextCode = uint16_t(nextCode);
    lzw.OldCode = uint16_t(oldCode);
    lzw.FirstPixel = firstPixel;
    lzw.lastStart = lastStart;
    lzw.lastLength = lastLength;
    lzw.lastEndX = lastEndX;
    lzw.lastSteady = lastSteady;
    at = place;
    return end;
  }

  // Draws the string of the code that becomes oldCode, `steady` when the table gives it
  // back for as long as the code stays, noting where it lands: when it lies in one row of
  // the screen, the entry made from it next may be copied from there.
  void Draw(const DecodeHooks& hooks, const uint8_t* colours, uint32_t count, bool steady) {
    const uint32_t x = place.PixelX, y = place.PixelY;
    lastSteady = steady;
    lastLength = 0;
    if (steady && screen != nullptr && y < uint32_t(ScreenHeight) && x + count <= rowEnd) {
      lastStart = y * ScreenWidth + x;
      lastLength = count;
      lastEndX = x + count;
    }
    PlotString(place, hooks, colours, count);
  }

  // The entry of nextCode: the string of oldCode and one pixel more, which lies just after
  // it in its row when that row holds one more pixel of the picture on the screen.
  void EnterOnScreen(LzwState& lzw) const {
    // A string cut by the walk is never longer than the stack; one that fits is whole.
    const bool copyable =
        lzw.steady[nextCode] && lastLength != 0 && lastEndX < rowEnd && lastLength + 1 < uint32_t(OutputStackSize);
    lzw.screenLength[nextCode] = uint16_t(copyable ? lastLength + 1 : 0);
    lzw.screenStart[nextCode] = lastStart;
  }

  // Takes the next code; false when its bits would reach past the data the buffers hold.
  // The window always takes three bytes: below 8 bits the third only feeds bits that the
  // mask removes, and the buffers' spare bytes keep it readable.
  bool TakeCode(GifData& data, const BufferHooks& buffers, uint32_t& code) {
    if (bitPosition + codeWidth > bitEnd) return false;
    const uint32_t i = bitPosition / 8;
    const uint8_t* bytes = data.DataBuffer1;
    const uint32_t window = GetWord(bytes + i) | uint32_t(bytes[i + 2]) << 16;
    code = (window >> (bitPosition % 8)) & codeMask;
    if (joinPending && i >= JoinThreshold) {
      JoinBuffers(data, i, buffers);
      joinPending = false;
      bitPosition %= 8;
      bitEnd = 8 * data.dataEnd;
    }
    bitPosition += codeWidth;
    return true;
  }

  void ResetCodeWidth(const LzwState& lzw) {
    codeWidth = lzw.InitialCodeWidth;
    codeLimit = CodeLimitTable[codeWidth];
    nextCode = lzw.FirstFreeCode;
    codeMask = CodeMaskTable[codeWidth];
  }

  // Draws the string of `code` (a code the table holds, or the one being defined) and
  // enters the string of the previous code plus this one's first pixel.
  void DecodeString(LzwState& lzw, const DecodeHooks& hooks, uint32_t code) {
    if (code < nextCode && lzw.screenLength[code] != 0) {
      // Drawn before in one row of the screen: copied from there, no walk.
      const uint8_t* from = screen + lzw.screenStart[code];
      const uint32_t count = lzw.screenLength[code];
      Enter(lzw, code, from[0]);       // from what oldCode drew, before this string is noted
      Draw(hooks, from, count, true);  // copied strings are steady ones
      return;
    }
    uint8_t* const stack = lzw.OutputStack;
    const uint16_t* const prefix = lzw.Prefix;
    const uint8_t* const suffix = lzw.Suffix;
    const uint32_t largestRoot = lzw.largestRoot;
    uint8_t* out = stack + OutputStackSize;  // the string grows downwards from here
    uint32_t cur = code;
    if (code >= nextCode) {
      cur = oldCode;
      *--out = firstPixel;
    }
    // The last place on the stack is kept for the first pixel; a longer chain only comes
    // from a corrupt stream and is cut.
    while (cur > largestRoot && out > stack + 1) {
      *--out = suffix[cur];
      cur = prefix[cur];
    }
    const uint8_t first = uint8_t(cur & lzw.PixelMask);
    *--out = first;
    // The code being defined is as steady as the string it extends; a code past it draws
    // what the table does not give for it.
    const bool steady = code < nextCode ? code <= largestRoot || lzw.steady[code] : code == nextCode && lastSteady;
    Enter(lzw, code, first);
    Draw(hooks, out, uint32_t(stack + OutputStackSize - out), steady);
  }

  // The entry of the previous code plus `first`, this string's first pixel; the code
  // width grows as the table does.
  void Enter(LzwState& lzw, uint32_t code, uint8_t first) {
    firstPixel = first;
    // A full table takes no more entries until the next clear code.
    if (nextCode < CodeTableSize) {
      lzw.Prefix[nextCode] = uint16_t(oldCode);
      lzw.Suffix[nextCode] = firstPixel;
      lzw.steady[nextCode] = lastSteady && oldCode < nextCode;
      if (screen != nullptr) EnterOnScreen(lzw);
      ++nextCode;
    }
    oldCode = code;
    if (nextCode >= codeLimit && codeWidth < MaxCodeWidth) {
      ++codeWidth;
      codeLimit *= 2;
      codeMask = CodeMaskTable[codeWidth];
    }
  }
};

}  // namespace

DecodeEnd DecodePicture(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                        const DecodeHooks& hooks) {
  Decoder d(lzw, place, data, hooks);
  const uint32_t clearCode = lzw.ClearCode;
  const uint32_t endCode = lzw.EndCode;
  for (;;) {
    uint32_t code = 0;
    if (!d.TakeCode(data, buffers, code)) return d.Leave(DecodeEnd::DataLimit, lzw, place);
    if (code == endCode) return d.Leave(DecodeEnd::EndCode, lzw, place);
    bool lastCode = false;
    if (code == clearCode) {
      d.ResetCodeWidth(lzw);
      // The code after a clear code is drawn as a root, whatever its value.
      if (!d.TakeCode(data, buffers, code)) return d.Leave(DecodeEnd::DataLimit, lzw, place);
      d.oldCode = code;
      d.firstPixel = uint8_t(code & lzw.PixelMask);
      // A code that is no root draws one pixel, but the table gives another string for it.
      d.Draw(hooks, &d.firstPixel, 1, code <= lzw.largestRoot);
      lastCode = code == endCode;
    } else {
      d.DecodeString(lzw, hooks, code);
    }
    if (hooks.escape != nullptr && hooks.escape(hooks.context)) return d.Leave(DecodeEnd::Escape, lzw, place);
    if (lastCode) return d.Leave(DecodeEnd::EndCode, lzw, place);
  }
}
