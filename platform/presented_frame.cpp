// The frame every presentation shows: the screen model in the presentation's colours with
// the driver's pointer drawn over it (presented_frame.h).
#include "platform/presented_frame.h"

#include "common/machine.h"
#include "platform/pc.h"

namespace {

// The driver's pointer: X outline, . fill; its hot spot is the top left.
constexpr const char* PointerShape[] = {
    "X          ", "XX         ", "X.X        ", "X..X       ", "X...X      ", "X....X     ",
    "X.....X    ", "X......X   ", "X.......X  ", "X........X ", "X.....XXXXX", "X..X..X    ",
    "X.X X..X   ", "XX  X..X   ", "X    X..X  ", "     X..X  ", "      XX   ",
};
constexpr int PointerOutline = 0;  // black
constexpr int PointerFill = 15;    // white

}  // namespace

bool PointerShown(const Pc& pc) { return pc.devices.mouse.everReset && pc.devices.mouse.visibility == 0; }

// The pointer's moves matter only while it shows, or when it showed in the last frame.
bool ScreenOrPointerMoved(const Pc& pc, const ShownFrame& shown) {
  const bool pointerMatters = PointerShown(pc) || shown.withPointer;
  return shown.screen != pc.screen.changes || (pointerMatters && shown.mouse != pc.devices.mouse.changes);
}

ShownFrame FrameNow(const Pc& pc) { return ShownFrame{pc.screen.changes, pc.devices.mouse.changes, PointerShown(pc)}; }

void ComposeFrame(const Pc& pc, const uint32_t (&palette)[ScreenColours], uint32_t (&frame)[ScreenPixels]) {
  const uint8_t* pixels = &pc.screen.pixels[0][0];
  for (int i = 0; i < ScreenPixels; ++i) frame[i] = palette[pixels[i] & ColourMask];
  if (!PointerShown(pc)) return;
  const int px = pc.devices.mouse.x, py = pc.devices.mouse.y;
  for (int row = 0; row < int(sizeof PointerShape / sizeof PointerShape[0]); ++row) {
    for (int col = 0; PointerShape[row][col] != 0; ++col) {
      const char c = PointerShape[row][col];
      const int x = px + col, y = py + row;
      if (c == ' ' || x >= ScreenWidth || y >= ScreenHeight) continue;
      frame[y * ScreenWidth + x] = palette[c == 'X' ? PointerOutline : PointerFill];
    }
  }
}
