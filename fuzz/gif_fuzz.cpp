// SNAPPO's reader and decoder together: the bytes of a GIF file, read in records,
// unblocked, joined and decoded onto the screen model. Every input must end in one of
// the documented ways without touching memory outside the buffers, and the decode that
// copies strings back from the screen must draw exactly what the decode that walks every
// string along the table draws.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/screen_model.h"
#include "snappo/gif_memory.h"

namespace {

// 127000 bytes of stream hold at most 338666 codes of 3 bits, each drawing at most one
// string of OutputStackSize pixels.
constexpr uint64_t MaxPixelsPerFile = uint64_t(127000) * 8 / 3 * OutputStackSize + OutputStackSize;

struct FuzzScreen {
  ScreenState model;
  uint64_t plots = 0;
};

void PlotOnModel(void* context, int x, int y, const uint8_t* colours, int count) {
  FuzzScreen& screen = *static_cast<FuzzScreen*>(context);
  screen.plots += uint64_t(count);
  for (int i = 0; i < count; ++i) ModelPlotPixel(screen.model, x + i, y, colours[i]);
}

MemoryGifEnd Decode(const uint8_t* data, size_t size, FuzzScreen& screen, bool copying) {
  std::memset(screen.model.pixels, 0, sizeof screen.model.pixels);
  screen.plots = 0;
  MemoryGifResult result;
  DecodeGifBytes(data, size, DecodeHooks{PlotOnModel, nullptr, &screen, copying ? &screen.model.pixels[0][0] : nullptr},
                 result);
  if (result.end == MemoryGifEnd::Escape || screen.plots > MaxPixelsPerFile) std::abort();
  return result.end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzScreen* walked = new FuzzScreen;
  static FuzzScreen* copied = new FuzzScreen;
  const MemoryGifEnd walkEnd = Decode(data, size, *walked, false);
  const MemoryGifEnd copyEnd = Decode(data, size, *copied, true);
  if (walkEnd != copyEnd || walked->plots != copied->plots ||
      std::memcmp(walked->model.pixels, copied->model.pixels, sizeof walked->model.pixels) != 0) {
    std::abort();
  }
  return 0;
}
