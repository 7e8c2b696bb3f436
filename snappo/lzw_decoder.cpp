#include "snappo/lzw_decoder.h"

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
  uint16_t cur = code;
  if (code >= lzw.NextCode) {
    cur = lzw.OldCode;
    lzw.OutputStack[lzw.StackCount++] = lzw.FirstPixel;
  }
  // The last place on the stack is kept for the first pixel; a longer chain only comes
  // from a corrupt stream and is cut.
  while (cur > lzw.PixelMask && lzw.StackCount < OutputStackSize - 1) {
    lzw.OutputStack[lzw.StackCount++] = lzw.Suffix[cur];
    cur = lzw.Prefix[cur];
  }
  lzw.FirstPixel = uint8_t(cur & lzw.PixelMask);
  lzw.OutputStack[lzw.StackCount++] = lzw.FirstPixel;
  while (lzw.StackCount > 0) PlotNext(place, hooks, lzw.OutputStack[--lzw.StackCount]);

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

}  // namespace

void SetLzwStartValues(const GifHeader& header, LzwState& lzw, PixelPlacement& place) {
  uint8_t m = header.MinCodeSize;
  lzw.ClearCode = ClearCodeTable[m];
  lzw.EndCode = uint16_t(lzw.ClearCode + 1);
  lzw.FirstFreeCode = uint16_t(lzw.ClearCode + 2);
  lzw.NextCode = lzw.FirstFreeCode;
  lzw.InitialCodeWidth = lzw.CodeWidth = uint8_t(m + 1);
  lzw.CodeLimit = CodeLimitTable[m + 1];
  lzw.CodeMask = CodeMaskTable[m + 1];
  lzw.PixelMask = header.PixelMask;
  place.ImageWidth = header.ImageWidth;
  place.ImageHeight = header.ImageHeight;
  place.Interlaced = header.Interlaced;
}

bool ReadCode(LzwState& lzw, GifData& data, const BufferHooks& buffers, uint16_t& code) {
  if (lzw.BitPosition + lzw.CodeWidth > 8 * data.DataEnd) return false;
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

DecodeEnd DecodePicture(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                        const DecodeHooks& hooks) {
  for (;;) {
    uint16_t code = 0;
    if (!ReadCode(lzw, data, buffers, code)) return DecodeEnd::DataLimit;
    if (code == lzw.EndCode) return DecodeEnd::EndCode;
    bool lastCode = false;
    if (code == lzw.ClearCode) {
      ResetCodeWidth(lzw);
      // The code after a clear code is drawn as a root, whatever its value.
      if (!ReadCode(lzw, data, buffers, code)) return DecodeEnd::DataLimit;
      lzw.OldCode = code;
      lzw.FirstPixel = uint8_t(code & lzw.PixelMask);
      PlotNext(place, hooks, lzw.FirstPixel);
      lastCode = code == lzw.EndCode;
    } else {
      DecodeString(lzw, place, hooks, code);
    }
    if (hooks.escape(hooks.context)) return DecodeEnd::Escape;
    if (lastCode) return DecodeEnd::EndCode;
  }
}
