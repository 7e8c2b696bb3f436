// Where a presentation shows the 640 x 350 screen in a window of any size, and which screen
// pixel lies under a window pixel. The screen is shown at the 4:3 shape of the monitors of
// its time, as large as the window allows and centred, with black bars at the sides or above
// and below. One rule holds for drawing and for the pointer, on both axes: window pixel p of
// the view shows the screen pixel whose span holds p's middle. Pure: no window, no host API,
// so every presentation (SDL, the browser, GDI) draws and reads the pointer by it.
#pragma once

#include <cstdint>

constexpr int ViewAspectWidth = 4;  // the monitor's shape
constexpr int ViewAspectHeight = 3;
// The largest view side: SDL refuses larger windows, and the axis maps below are sized by it.
constexpr int MaxViewSide = 16384;

// The view within a window, in window pixels; width or height 0 for a window of no area.
struct ViewRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The 4:3 view in a window of windowWidth x windowHeight pixels.
ViewRect ViewInWindow(int windowWidth, int windowHeight);

// The screen pixel along one axis shown at window position `at` of a view that starts at
// `start` and is `length` long, for a screen `screenLength` long. Positions before or after
// the view (the bars) give the nearest edge pixel, so a pointer over a bar stays on the screen.
int ScreenPixelAt(int at, int start, int length, int screenLength);

// The screen pixel under window pixel (windowX, windowY): the pointer's place.
struct ScreenPoint {
  int x = 0, y = 0;
};
ScreenPoint ScreenPointAt(const ViewRect& view, int windowX, int windowY);

// The first window pixel along one axis that shows screen pixel `pixel`; -1 when the view is
// too small to show it at all. The inverse of ScreenPixelAt, for placing a pointer.
int FirstWindowPixelOf(int pixel, int start, int length, int screenLength);

// map[i] = the screen pixel shown at view offset i, for i below `length` (at most MaxViewSide).
void ViewAxisMap(int length, int screenLength, uint16_t* map);

// The screen's 32-bit frame (ScreenWidth x ScreenHeight, any pixel format) drawn into the
// view's place of a window's 32-bit pixels, `pitch` pixels a row, through the two axis maps
// of the view. Rows that show the same screen row are copied whole.
void DrawViewFrame(const uint32_t* frame, const ViewRect& view, const uint16_t* columns, const uint16_t* rows,
                   uint32_t* window, int pitch);
