/*
 * Turns a GIF header into the decoder's start state and runs the shared decoding loop with plain
 * function hooks as its output. SetLzwStartValues comes first, because DecodePicture carries on
 * from whatever state and placement it is handed. HookSink adapts the hooks to the calls the loop
 * makes on a sink.
 */
#include "snappo/lzw_decoder.h"

#include "snappo/lzw_decode_loop.h"

const uint16_t ClearCodeTable[MinCodeSizeHighest + 1] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
const uint16_t CodeLimitTable[MaxCodeWidth + 1] = {0, 0, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 0};
const uint16_t CodeMaskTable[MaxCodeWidth + 1] = {0, 0, 0, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};

void SetLzwStartValues(const GifHeader& header, LzwState& lzw, PixelPlacement& place) {
  uint8_t m = header.minCodeSize;
  // The size indexes the tables unchecked, so it must be at most 8. Size 4 gives clear code 16,
  // end code 17, first free code 18, width 5, limit 32 and mask 31.
  lzw.ClearCode = ClearCodeTable[m];
  lzw.EndCode = uint16_t(lzw.ClearCode + 1);
  lzw.FirstFreeCode = uint16_t(lzw.ClearCode + 2);
  lzw.NextCode = lzw.FirstFreeCode;
  lzw.InitialCodeWidth = lzw.CodeWidth = uint8_t(m + 1);
  lzw.CodeLimit = CodeLimitTable[m + 1];
  lzw.CodeMask = CodeMaskTable[m + 1];
  lzw.PixelMask = header.PixelMask;
  // Size 2 with pixel mask 15 gives 3, size 4 gives 15.
  lzw.largestRoot = lzw.ClearCode <= lzw.PixelMask ? uint16_t(lzw.ClearCode - 1) : lzw.PixelMask;
  place.ImageWidth = header.ImageWidth;
  place.ImageHeight = header.ImageHeight;
  place.Interlaced = header.Interlaced;
}

namespace {

// The plain hooks as a sink.
struct HookSink {
  const DecodeHooks& hooks;
  const uint8_t* screen;

  void Plot(int x, int y, const uint8_t* colours, int count) { hooks.plot(hooks.context, x, y, colours, count); }
  bool Escape() { return hooks.escape != nullptr && hooks.escape(hooks.context); }
  // Nothing to prepare: each plot call passes its own y.
  void BeginRow(int) {}
  bool PlotThenEscape(int x, int y, const uint8_t* colours, int count) {
    Plot(x, y, colours, count);
    return Escape();
  }
  bool PlotWordThenEscape(int x, int y, uint64_t colours, int count) {
    // Lives only for this call, and count must not exceed its 8 bytes.
    uint8_t bytes[8];
    PutQuad(bytes, colours);
    hooks.plot(hooks.context, x, y, bytes, count);
    return Escape();
  }
};

}  // namespace

DecodeEnd DecodePicture(LzwState& lzw, PixelPlacement& place, GifData& data, const BufferHooks& buffers,
                        const DecodeHooks& hooks) {
  HookSink sink{hooks, hooks.screen};
  return DecodeInto(lzw, place, data, buffers, sink);
}
