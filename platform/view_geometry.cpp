// The view's place in a window and the one mapping between window and screen pixels.
#include "platform/view_geometry.h"

#include <cstring>

#include "common/services.h"

namespace {

int Capped(int side) { return side < 0 ? 0 : side > MaxViewSide ? MaxViewSide : side; }

}  // namespace

ViewRect ViewInWindow(int windowWidth, int windowHeight) {
  const int64_t w = Capped(windowWidth), h = Capped(windowHeight);
  ViewRect view;
  // The side that limits keeps the whole window; the other is rounded to the nearest pixel,
  // which never exceeds the window since the window is at least that long there.
  if (w * ViewAspectHeight >= h * ViewAspectWidth) {
    view.height = int(h);
    view.width = int((h * ViewAspectWidth * 2 + ViewAspectHeight) / (ViewAspectHeight * 2));
  } else {
    view.width = int(w);
    view.height = int((w * ViewAspectHeight * 2 + ViewAspectWidth) / (ViewAspectWidth * 2));
  }
  view.x = (windowWidth - view.width) / 2;
  view.y = (windowHeight - view.height) / 2;
  if (view.x < 0) view.x = 0;
  if (view.y < 0) view.y = 0;
  return view;
}

int ScreenPixelAt(int at, int start, int length, int screenLength) {
  const int64_t offset = int64_t(at) - start;
  if (length <= 0 || offset < 0) return 0;
  if (offset >= length) return screenLength - 1;
  // The middle of window pixel `offset` is offset + 1/2 of `length`; on the screen that is
  // (offset + 1/2) * screenLength / length, and the pixel is its whole part.
  return int((2 * offset + 1) * screenLength / (2 * int64_t(length)));
}

int FirstWindowPixelOf(int pixel, int start, int length, int screenLength) {
  if (length <= 0 || pixel < 0 || pixel >= screenLength) return -1;
  // The least offset with (2 offset + 1) screenLength >= 2 length pixel.
  const int64_t need = 2 * int64_t(length) * pixel - screenLength;
  const int64_t step = 2 * int64_t(screenLength);
  const int64_t offset = need <= 0 ? 0 : (need + step - 1) / step;
  if (offset >= length || ScreenPixelAt(start + int(offset), start, length, screenLength) != pixel) return -1;
  return start + int(offset);
}

ScreenPoint ScreenPointAt(const ViewRect& view, int windowX, int windowY) {
  return ScreenPoint{ScreenPixelAt(windowX, view.x, view.width, ScreenWidth),
                     ScreenPixelAt(windowY, view.y, view.height, ScreenHeight)};
}

void ViewAxisMap(int length, int screenLength, uint16_t* map) {
  for (int i = 0; i < length && i < MaxViewSide; ++i) map[i] = uint16_t(ScreenPixelAt(i, 0, length, screenLength));
}

void DrawViewFrame(const uint32_t* frame, const ViewRect& view, const uint16_t* columns, const uint16_t* rows,
                   uint32_t* window, int pitch) {
  uint32_t* target = window + size_t(view.y) * size_t(pitch) + size_t(view.x);
  for (int r = 0; r < view.height; ++r, target += pitch) {
    if (r > 0 && rows[r] == rows[r - 1]) {
      std::memcpy(target, target - pitch, size_t(view.width) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* source = frame + size_t(rows[r]) * ScreenWidth;
    for (int c = 0; c < view.width; ++c) target[c] = source[columns[c]];
  }
}
