#include "snappo/lzw_decoder.h"

const uint16_t ClearCodeTable[MinCodeSizeHighest + 1] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
const uint16_t CodeLimitTable[MaxCodeWidth + 1] = {0, 0, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 0};
const uint16_t CodeMaskTable[MaxCodeWidth + 1] = {0, 0, 0, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};

namespace {

void ResetCodeWidth(LzwState& lzw) {
  lzw.CodeWidth = lzw.InitialCodeWidth;
  lzw.CodeLimit = CodeLimitTable[lzw.CodeWidth];
  lzw.NextCode = lzw.FirstFreeCode;
  lzw.CodeMask = CodeMaskTable[lzw.CodeWidth];
}

// Draws the string of `code` (a code the table holds, or the one being defined) and
// enters the string of the previous code plus this one's first pixel.
void DecodeString(LzwState& lzw, PixelPlacement& place, const DecodeHooks& hooks, uint16_t code) {
  // Locals, so that the byte stores into the stack need not reload the table state.
  uint8_t* stack = lzw.OutputStack;
  const uint16_t* prefix = lzw.Prefix;
  const uint8_t* suffix = lzw.Suffix;
  const uint16_t pixelMask = lzw.PixelMask;
  const uint16_t largestRoot = lzw.largestRoot;
  uint32_t top = OutputStackSize;  // the string grows downwards from here
  uint16_t cur = code;
  if (code >= lzw.NextCode) {
    cur = lzw.OldCode;
    stack[--top] = lzw.FirstPixel;
  }
  // The last place on the stack is kept for the first pixel; a longer chain only comes
  // from a corrupt stream and is cut.
  while (cur > largestRoot && top > 1) {
    stack[--top] = suffix[cur];
    cur = prefix[cur];
  }
  lzw.FirstPixel = uint8_t(cur & pixelMask);
  stack[--top] = lzw.FirstPixel;
  PlotString(place, hooks, stack + top, OutputStackSize - top);

  // A full table takes no more entries until the next clear code.
  if (lzw.NextCode < CodeTableSize) {
    lzw.Prefix[lzw.NextCode] = lzw.OldCode;
    lzw.Suffix[lzw.NextCode] = lzw.FirstPixel;
    ++lzw.NextCode;
  }
  lzw.OldCode = code;
  if (lzw.NextCode >= lzw.CodeLimit && lzw.CodeWidth < MaxCodeWidth) {
    ++lzw.CodeWidth;
    lzw.CodeLimit = uint16_t(2 * lzw.CodeLimit);
    lzw.CodeMask = CodeMaskTable[lzw.CodeWidth];
  }
}

// Takes the next code; false when its bits would reach past data.dataEnd.
inline bool TakeCode(LzwState& lzw, GifData& data, const BufferHooks& buffers, uint16_t& code) {
  if (lzw.BitPosition + lzw.CodeWidth > 8 * data.dataEnd) return false;
  uint32_t i = lzw.BitPosition / 8;
  uint32_t s = lzw.BitPosition % 8;
  const uint8_t* bytes = data.DataBuffer1;
  // Below 8 bits a code always lies within two bytes; wider ones may touch a third.
  uint32_t window = bytes[i] | uint32_t(bytes[i + 1]) << 8;
  if (lzw.CodeWidth >= 8) window |= uint32_t(bytes[i + 2]) << 16;
  code = uint16_t((window >> s) & lzw.CodeMask);
  if (data.SecondInUse && i >= JoinThreshold) {
    JoinBuffers(data, i, buffers);
    lzw.BitPosition %= 8;
  }
  lzw.BitPosition += lzw.CodeWidth;
  return true;
}

}  // namespace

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

DecodeEnd DecodePicture(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                        const DecodeHooks& hooks) {
  for (;;) {
    uint16_t code = 0;
    if (!TakeCode(lzw, data, buffers, code)) return DecodeEnd::DataLimit;
    if (code == lzw.EndCode) return DecodeEnd::EndCode;
    bool lastCode = false;
    if (code == lzw.ClearCode) {
      ResetCodeWidth(lzw);
      // The code after a clear code is drawn as a root, whatever its value.
      if (!TakeCode(lzw, data, buffers, code)) return DecodeEnd::DataLimit;
      lzw.OldCode = code;
      lzw.FirstPixel = uint8_t(code & lzw.PixelMask);
      PlotNext(place, hooks, lzw.FirstPixel);
      lastCode = code == lzw.EndCode;
    } else {
      DecodeString(lzw, place, hooks, code);
    }
    if (hooks.escape != nullptr && hooks.escape(hooks.context)) return DecodeEnd::Escape;
    if (lastCode) return DecodeEnd::EndCode;
  }
}
