// The view's place in windows of many sizes, and the mapping of window pixels to screen
// pixels: the pointer is on the screen pixel that is drawn under it, on both axes alike.
#include "platform/view_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/services.h"

namespace {

TEST(ViewGeometry, TheViewIsTheLargestCentred4To3AreaOfTheWindow) {
  const struct {
    int width, height;
    ViewRect view;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}},
      {641, 480, {0, 0, 640, 480}},
      {642, 480, {1, 0, 640, 480}},
      {100, 76, {0, 0, 100, 75}},
      {101, 100, {0, 12, 101, 76}},
      {1000, 1, {499, 0, 1, 1}},
      {1, 1, {0, 0, 1, 1}},
      {0, 480, {0, 240, 0, 0}},
      {640, 0, {320, 0, 0, 0}},
      {20000, 15000, {1808, 1356, 16384, 12288}},
  };
  for (const auto& c : cases) {
    const ViewRect v = ViewInWindow(c.width, c.height);
    EXPECT_EQ(v.x, c.view.x) << c.width << "x" << c.height;
    EXPECT_EQ(v.y, c.view.y) << c.width << "x" << c.height;
    EXPECT_EQ(v.width, c.view.width) << c.width << "x" << c.height;
    EXPECT_EQ(v.height, c.view.height) << c.width << "x" << c.height;
  }
}

// The fault this mends: at 1280 x 960 window rows 274 to 276 show screen row 100 (each
// screen row is 960 / 350 = 2.74 window rows), and the pointer there must be on row 100,
// not on 99 as when it was rounded down once to 640 x 480 and again to 350 rows.
TEST(ViewGeometry, WindowPixelsMapToTheScreenPixelWhoseSpanHoldsTheirMiddle) {
  const ViewRect big = ViewInWindow(1280, 960);
  const ViewRect wide = ViewInWindow(1920, 1080);
  const ViewRect tall = ViewInWindow(800, 1000);
  const struct {
    ViewRect view;
    int windowX, windowY, screenX, screenY;
  } cases[] = {
      {big, 400, 273, 200, 99},
      {big, 400, 274, 200, 100},
      {big, 400, 275, 200, 100},
      {big, 400, 276, 200, 100},
      {big, 400, 277, 200, 101},
      {big, 0, 0, 0, 0},
      {big, 1279, 959, 639, 349},
      {big, 1, 2, 0, 0},
      {big, 2, 3, 1, 1},
      {wide, 240, 0, 0, 0},
      {wide, 239, 0, 0, 0},
      {wide, 0, 500, 0, 162},
      {wide, 1679, 1079, 639, 349},
      {wide, 1700, 20, 639, 6},
      {wide, 960, 540, 320, 175},
      {tall, 0, 199, 0, 0},
      {tall, 0, 200, 0, 0},
      {tall, 799, 799, 639, 349},
      {tall, 799, 999, 639, 349},
      {tall, 400, 500, 320, 175},
      {tall, -5, -5, 0, 0},
      {ViewInWindow(640, 480), 160, 240, 160, 175},
  };
  for (const auto& c : cases) {
    const ScreenPoint p = ScreenPointAt(c.view, c.windowX, c.windowY);
    EXPECT_EQ(p.x, c.screenX) << c.view.width << "x" << c.view.height << " at " << c.windowX << "," << c.windowY;
    EXPECT_EQ(p.y, c.screenY) << c.view.width << "x" << c.view.height << " at " << c.windowX << "," << c.windowY;
  }
}

// The picture drawn with the axis maps, read back under each window pixel, is the pixel the
// pointer maps to there; and the first window pixel of each screen pixel maps back to it.
TEST(ViewGeometry, DrawingAndThePointerAgreeAtEveryPixelOfManySizes) {
  std::vector<uint32_t> frame(size_t(ScreenWidth) * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) frame[size_t(y) * ScreenWidth + size_t(x)] = uint32_t(y << 16 | x);
  }
  static uint16_t columns[MaxViewSide], rows[MaxViewSide];
  const int sizes[][2] = {{640, 480}, {1280, 960}, {1920, 1080}, {800, 1000}, {333, 250}, {1000, 700}, {2561, 1440}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    const ViewRect view = ViewInWindow(width, height);
    ViewAxisMap(view.width, ScreenWidth, columns);
    ViewAxisMap(view.height, ScreenHeight, rows);
    std::vector<uint32_t> window(size_t(width) * size_t(height), 0xDEADBEEF);
    DrawViewFrame(frame.data(), view, columns, rows, window.data(), width);
    int wrong = 0, outside = 0;
    for (int wy = 0; wy < height; ++wy) {
      for (int wx = 0; wx < width; ++wx) {
        const uint32_t shown = window[size_t(wy) * size_t(width) + size_t(wx)];
        const bool inView = wx >= view.x && wx < view.x + view.width && wy >= view.y && wy < view.y + view.height;
        if (!inView) {
          outside += shown != 0xDEADBEEF;
          continue;
        }
        const ScreenPoint p = ScreenPointAt(view, wx, wy);
        wrong += shown != uint32_t(p.y << 16 | p.x);
      }
    }
    EXPECT_EQ(wrong, 0) << width << "x" << height;
    EXPECT_EQ(outside, 0) << width << "x" << height << ": drawn outside the view";
    for (int sx = 0; sx < ScreenWidth; ++sx) {
      const int wx = FirstWindowPixelOf(sx, view.x, view.width, ScreenWidth);
      // A view narrower than the screen skips some columns; a wider one shows them all.
      if (wx < 0 && view.width < ScreenWidth) continue;
      ASSERT_GE(wx, view.x) << width << "x" << height << " column " << sx;
      EXPECT_EQ(ScreenPointAt(view, wx, view.y).x, sx);
      if (wx > view.x) {
        EXPECT_LT(ScreenPointAt(view, wx - 1, view.y).x, sx);
      }
    }
    for (int sy = 0; sy < ScreenHeight; ++sy) {
      const int wy = FirstWindowPixelOf(sy, view.y, view.height, ScreenHeight);
      if (wy < 0 && view.height < ScreenHeight) continue;
      ASSERT_GE(wy, view.y) << width << "x" << height << " row " << sy;
      EXPECT_EQ(ScreenPointAt(view, view.x, wy).y, sy);
      if (wy > view.y) {
        EXPECT_LT(ScreenPointAt(view, view.x, wy - 1).y, sy);
      }
    }
  }
}

TEST(ViewGeometry, AViewSmallerThanTheScreenSkipsPixelsAndSaysSo) {
  // 320 window columns show every other screen column: window column c's middle lies on
  // screen column 2c + 1, so the even ones are never drawn.
  EXPECT_EQ(FirstWindowPixelOf(0, 0, 320, 640), -1);
  EXPECT_EQ(FirstWindowPixelOf(1, 0, 320, 640), 0);
  EXPECT_EQ(FirstWindowPixelOf(2, 0, 320, 640), -1);
  EXPECT_EQ(FirstWindowPixelOf(3, 0, 320, 640), 1);
  EXPECT_EQ(FirstWindowPixelOf(640, 0, 320, 640), -1);
  EXPECT_EQ(FirstWindowPixelOf(0, 0, 0, 640), -1);
}

}  // namespace
