// A fast drag in DABBLER's real window on a private Xvfb: xdotool presses the left button
// on the first cell of a row of a standard tile, jumps to the last cell in one move and
// lets go at once, far faster than the editor polls. Every cell of the row must be
// painted, on the screen and in the saved file, as a person drawing a stroke expects: in
// the window as it opens, and resized to a wider and a taller shape (the picture between
// black bars).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/image_block.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/e2e/x_session.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

constexpr double ProgramSeconds = 120;
constexpr double WindowSeconds = 30;  // for the window to open and show what it should
constexpr uint8_t TileColour = 1;     // the tile before the stroke
constexpr uint8_t PaintColour = 7;    // DABBLER's first paint colour
constexpr int StrokeRow = 60;         // 0-based row of the tile, its middle
constexpr int CellSide = 2;           // a standard tile's cells: 2 x 2 screen pixels

struct WindowSize {
  const char* name;
  int width, height;  // 0: as the window opens (640 x 480 on the 800 x 600 server)
};

void PrintTo(const WindowSize& size, std::ostream* out) { *out << size.width << " x " << size.height; }

class WindowDrag : public ::testing::TestWithParam<WindowSize> {};

TEST_P(WindowDrag, AFastDragAcrossAWholeRowOfATilePaintsEveryCell) {
  ScratchDir scratch;
  for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/Xvfb"}) {
    ASSERT_EQ(0, ::access(tool, X_OK)) << tool << " is missing (packages xdotool, imagemagick, xvfb)";
  }
  XSession x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started";
  const EnvironmentList environment = {{"DISPLAY", x.display},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"KRO_VIDEO", "window"},
                                       {"SDL_VIDEODRIVER", "x11"},
                                       {"ASAN_OPTIONS", "detect_leaks=0"}};
  TilePixels tile{TileWidth, TileHeight, std::vector<uint8_t>(size_t(TileWidth) * TileHeight, TileColour)};
  WriteFileBytes("TILE.DAT", EncodeBlock(tile));

  RunningProcess dabbler = StartProcess({ProgramPath("dabbler"), "TILE.DAT"}, environment, "", ProgramSeconds);
  WindowPlace w = FindKroWindow(x, "DABBLER \u2014 TILE.DAT", WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no DABBLER window; " << FinishProcess(dabbler).Describe();
  ASSERT_TRUE(WaitForWindowScreen(x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return LifeSizeCopyShows(s, tile);
  })) << "DABBLER does not show the tile";
  const WindowSize size = GetParam();
  if (size.width > 0) {
    // At the top left first, so the whole window stays on the X screen.
    const std::string place = std::to_string(size.width) + " " + std::to_string(size.height);
    XCommand(x, "xdotool windowmove --sync " + w.id + " 0 0 windowsize --sync " + w.id + " " + place);
  }
  w = FindKroWindow(x, "DABBLER \u2014 TILE.DAT", WindowSeconds);  // the window as it is now
  if (size.width > 0) {
    ASSERT_EQ(w.width, size.width);
    ASSERT_EQ(w.height, size.height);
    ASSERT_TRUE(WaitForWindowScreen(x, w, WindowSeconds,
                                    [&](const std::vector<uint8_t>& s) { return LifeSizeCopyShows(s, tile); }))
        << "DABBLER does not show the tile at " << size.name;
  }

  // From the middle of the row's first cell to the middle of its last, in one jump.
  const int y = StrokeRow * CellSide + 1;
  XCommand(x, "xdotool mousemove " + RootPoint(w, 1, y) + " sleep 0.2 mousedown 1 mousemove " +
                  RootPoint(w, (TileWidth - 1) * CellSide + 1, y) + " mouseup 1");
  TilePixels painted = tile;
  for (int c = 0; c < TileWidth; ++c) painted.Set(c, StrokeRow, PaintColour);
  EXPECT_TRUE(WaitForWindowScreen(x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return LifeSizeCopyShows(s, painted);
  })) << "the stroke has gaps";

  XCommand(x, "xdotool mousemove " + RootPoint(w, 600, 200) + " key q");
  ProcessResult end = FinishProcess(dabbler);
  ASSERT_EQ(0, end.exitCode) << end.Describe();
  TilePixels saved;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), saved));
  EXPECT_TRUE(SameTile(painted, saved));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowDrag,
                         ::testing::Values(WindowSize{"AsOpened", 0, 0}, WindowSize{"Wide", 800, 500},
                                           WindowSize{"Tall", 700, 600}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) { return info.param.name; });

}  // namespace
