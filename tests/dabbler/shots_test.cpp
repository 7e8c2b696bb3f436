// What DABBLER shows: the grid, the cells, the life-size copy and the swatch, read back
// from headless shots and compared pixel by pixel with screens built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/dabbler/dabbler_fixture.h"
#include "tests/support/shot.h"

namespace {

constexpr uint8_t GridColour = 15;
constexpr uint8_t StartColour = 7;

// Canvas layouts written out by hand, not computed: the cell size in screen pixels and
// where the grid's last lines lie (the bottom one may be below the screen).
struct Layout {
  int columns, rows;
  int cellWidth, cellHeight;
  int gridRight, gridBottom;
};
constexpr Layout NewPictureLayout = {61, 41, 7, 8, 427, 328};
constexpr Layout StandardTileLayout = {181, 121, 2, 2, 362, 242};

// The screen after the start: grid lines, cell interiors and life-size copy from the
// picture's colours, and the swatch.
ScreenColoursGrid StartScreen(const Layout& layout, PixelRule colour) {
  ScreenColoursGrid screen(size_t(ShotWidth) * ShotHeight, 0);
  auto set = [&](int x, int y, uint8_t c) {
    if (x >= 0 && x < ShotWidth && y >= 0 && y < ShotHeight) screen[size_t(y) * ShotWidth + size_t(x)] = c;
  };
  const int cw = layout.cellWidth, ch = layout.cellHeight;
  for (int k = 0; k <= layout.columns; ++k) {
    for (int y = 0; y <= layout.gridBottom; ++y) set(k * cw, y, GridColour);
  }
  for (int k = 0; k <= layout.rows; ++k) {
    for (int x = 0; x <= layout.gridRight; ++x) set(x, k * ch, GridColour);
  }
  for (int c = 0; c < layout.columns; ++c) {
    for (int r = 0; r < layout.rows; ++r) {
      for (int x = c * cw + 1; x < (c + 1) * cw; ++x) {
        for (int y = r * ch + 1; y < (r + 1) * ch; ++y) set(x, y, colour(c, r));
      }
      set(459 + c, r, colour(c, r));
    }
  }
  for (int x = 550; x <= 600; ++x) {
    for (int y = 300; y <= 340; ++y) set(x, y, StartColour);
  }
  return screen;
}

// The grid's far lines end where the layout says: the corner lines are grid, the pixels
// just beyond them (where still on the screen and left of the copy) are not.
::testing::AssertionResult GridEndsAt(const ScreenColoursGrid& got, const Layout& layout) {
  const int bottom = std::min(layout.gridBottom, ShotHeight - 1);
  if (ShotPixel(got, layout.gridRight, 0) != GridColour || ShotPixel(got, 0, bottom) != GridColour) {
    return ::testing::AssertionFailure() << "no grid line at x = " << layout.gridRight << " or y = " << bottom;
  }
  if (layout.gridRight + 1 < 459 && ShotPixel(got, layout.gridRight + 1, 0) == GridColour) {
    return ::testing::AssertionFailure() << "grid beyond x = " << layout.gridRight;
  }
  if (layout.gridBottom + 1 < ShotHeight && ShotPixel(got, 0, layout.gridBottom + 1) == GridColour) {
    return ::testing::AssertionFailure() << "grid beyond y = " << layout.gridBottom;
  }
  return ::testing::AssertionSuccess();
}

std::string ShotPath(const std::string& name) { return (std::filesystem::current_path() / name).string(); }

TEST(DabblerScreen, NewPictureGridOfSevenByEightCells) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"shot " + ShotPath("new.png"), "key a"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ScreenColoursGrid got;
  ASSERT_TRUE(LoadShot(ShotPath("new.png"), got));
  ScreenColoursGrid expected = StartScreen(NewPictureLayout, Black);
  EXPECT_TRUE(SameScreen(expected, got));
  EXPECT_TRUE(GridEndsAt(got, NewPictureLayout));
  EXPECT_EQ(ShotPixel(got, 427, 328), GridColour);
  EXPECT_EQ(ShotPixel(got, 428, 328), 0);
  EXPECT_EQ(ShotPixel(got, 427, 329), 0);
}

TEST(DabblerScreen, StandardTileGridOfTwoByTwoCellsAndTheCopy) {
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"shot " + ShotPath("tile.png"), "key a"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ScreenColoursGrid got;
  ASSERT_TRUE(LoadShot(ShotPath("tile.png"), got));
  EXPECT_TRUE(SameScreen(StartScreen(StandardTileLayout, TilePattern), got));
  EXPECT_TRUE(GridEndsAt(got, StandardTileLayout));
  EXPECT_EQ(ShotPixel(got, 362, 242), GridColour);
  EXPECT_EQ(ShotPixel(got, 639, 120), TilePattern(180, 120));
}

// Pictures at the canvas's edges: one column (a 458-pixel cell whose right line touches
// the copy), 12 rows (the grid's last line at y = 348), 11 and 2 rows (the grid runs off
// the bottom), 164 rows (cells of height 1 without interior) and the largest picture.
TEST(DabblerScreen, GridsOfPicturesAtTheCanvasEdges) {
  struct Case {
    Layout layout;
    int probeX, probeY;  // a pixel the case is about
    uint8_t probeColour;
  };
  const Case cases[] = {
      {{1, 50, 458, 6, 458, 300}, 458, 20, GridColour},
      {{30, 12, 15, 29, 450, 348}, 0, 348, GridColour},
      {{30, 12, 15, 29, 450, 348}, 0, 349, 0},
      {{30, 11, 15, 32, 450, 352}, 0, 349, GridColour},
      {{30, 2, 15, 325, 450, 650}, 5, 349, TilePattern(0, 1)},
      {{20, 164, 22, 1, 440, 164}, 5, 163, GridColour},
      {{181, 200, 2, 1, 362, 200}, 639, 199, TilePattern(180, 199)},
  };
  for (const Case& c : cases) {
    const Layout& layout = c.layout;
    ScratchDir dir;
    WriteFileBytes("PIC.DAT", MakeBlock(layout.columns, layout.rows, TilePattern));
    ProgramRun run = RunDabbler({"PIC.DAT"}, {"shot " + ShotPath("edge.png"), "key a"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ScreenColoursGrid got;
    ASSERT_TRUE(LoadShot(ShotPath("edge.png"), got));
    EXPECT_TRUE(SameScreen(StartScreen(layout, TilePattern), got)) << layout.columns << " x " << layout.rows;
    EXPECT_TRUE(GridEndsAt(got, layout)) << layout.columns << " x " << layout.rows;
    EXPECT_EQ(ShotPixel(got, c.probeX, c.probeY), c.probeColour)
        << layout.columns << " x " << layout.rows << " at (" << c.probeX << ", " << c.probeY << ")";
  }
}

TEST(DabblerScreen, PaintedCellAndSwatchFollowTheEdits) {
  ScratchDir dir;
  ProgramRun run = RunDabbler(
      {"NEW.DAT"}, {"key +", "mouse 24 20", "press left", "release left", "shot " + ShotPath("paint.png"), "key a"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ScreenColoursGrid got;
  ASSERT_TRUE(LoadShot(ShotPath("paint.png"), got));
  // (24, 20) is over cell (4, 3); colour 8 after one +.
  ScreenColoursGrid expected =
      StartScreen(NewPictureLayout, [](int x, int y) { return uint8_t(x == 3 && y == 2 ? 8 : 0); });
  for (int x = 550; x <= 600; ++x) {
    for (int y = 300; y <= 340; ++y) expected[size_t(y) * ShotWidth + size_t(x)] = 8;
  }
  EXPECT_TRUE(SameScreen(expected, got));
}

TEST(DabblerScreen, LineBeforeAnyMarkIsOnePixelAtTheGridCorner) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"key 3", "shot " + ShotPath("corner.png"), "key a"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ScreenColoursGrid got;
  ASSERT_TRUE(LoadShot(ShotPath("corner.png"), got));
  ScreenColoursGrid expected = StartScreen(NewPictureLayout, Black);
  expected[0] = StartColour;
  EXPECT_TRUE(SameScreen(expected, got));
}

// The picture that the reference screen of a test is built from.
const Bytes* referencePicture = nullptr;
uint8_t ReferenceColour(int x, int y) { return BlockPixel(*referencePicture, x, y); }

// One mark still at (0, 0): the line crosses the grid. Cell interiors are drawn again
// from the picture, so beyond the picture itself (cells and copy) the line stays only on
// grid lines and in the gap between grid and copy.
TEST(DabblerScreen, LineAcrossTheGridStaysOnlyOnGridLinesAndInTheGap) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"mouse 66 36", "key 2", "key 3", "shot " + ShotPath("line.png"), "key q"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ScreenColoursGrid got;
  ASSERT_TRUE(LoadShot(ShotPath("line.png"), got));
  Bytes saved = ReadFileBytes("NEW.DAT");
  // The end in the copy, (66 div 7 + 459, 36 div 8) = (468, 4), entered the picture.
  ASSERT_EQ(BlockPixel(saved, 9, 4), StartColour);
  referencePicture = &saved;
  ScreenColoursGrid plain = StartScreen(NewPictureLayout, ReferenceColour);
  int onGrid = 0, inGap = 0;
  for (int y = 0; y < ShotHeight; ++y) {
    for (int x = 0; x < ShotWidth; ++x) {
      uint8_t before = plain[size_t(y) * ShotWidth + size_t(x)];
      uint8_t now = ShotPixel(got, x, y);
      if (before == now) continue;
      ASSERT_EQ(now, StartColour) << "(" << x << ", " << y << ")";
      if (x <= 427 && y <= 328 && (x % 7 == 0 || y % 8 == 0)) ++onGrid;
      else if (x >= 428 && x <= 458) ++inGap;
      else ADD_FAILURE() << "line left off the grid lines at (" << x << ", " << y << ")";
    }
  }
  EXPECT_GT(onGrid, 0);
  EXPECT_GT(inGap, 0);
}

}  // namespace
