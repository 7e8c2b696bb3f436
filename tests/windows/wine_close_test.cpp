// Closing DABBLER's real window under wine, as a Windows user does: Alt+F4 on the window
// (WM_CLOSE) is the program's close key, Q, so the edit made just before is saved and the
// program ends with exit code 0. Run on the Windows program (KRO_BIN_DIR names the wine
// scripts, see wine_e2e.cmake) in a private Xvfb, with real X input from xdotool.
#include <gtest/gtest.h>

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
constexpr double WindowSeconds = 30;                // for the window to open and show what it should
constexpr uint8_t TileColour = 1;                   // the tile before the click
constexpr uint8_t PaintColour = 7;                  // DABBLER's first paint colour
constexpr int CellSide = 2;                         // a standard tile's cells: 2 x 2 screen pixels
constexpr int PaintedColumn = 40, PaintedRow = 30;  // the cell clicked, in tile pixels

TEST(WineWindowClose, AltF4OnDabblersWindowSavesTheEditAndEnds) {
  ScratchDir scratch;
  XSession x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started";
  const EnvironmentList environment = {{"DISPLAY", x.display}, {"KRO_VIDEO", "window"}};
  TilePixels tile{TileWidth, TileHeight, std::vector<uint8_t>(size_t(TileWidth) * TileHeight, TileColour)};
  WriteFileBytes("TILE.DAT", EncodeBlock(tile));

  RunningProcess dabbler = StartProcess({ProgramPath("dabbler"), "TILE.DAT"}, environment, "", ProgramSeconds);
  const std::string title = "DABBLER \u2014 TILE.DAT";
  WindowPlace w = FindKroWindow(x, title, WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no DABBLER window; " << FinishProcess(dabbler).Describe();
  ASSERT_TRUE(WaitForWindowScreen(x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return LifeSizeCopyShows(s, tile);
  })) << "DABBLER does not show the tile";
  w = FindKroWindow(x, title, WindowSeconds);

  const std::string cell = RootPoint(w, PaintedColumn * CellSide + 1, PaintedRow * CellSide + 1);
  XCommand(x, "xdotool mousemove " + cell + " sleep 0.2 click 1");
  TilePixels painted = tile;
  painted.Set(PaintedColumn, PaintedRow, PaintColour);
  ASSERT_TRUE(WaitForWindowScreen(x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return LifeSizeCopyShows(s, painted);
  })) << "the click painted no cell";

  XCommand(x, "xdotool key alt+F4");
  ProcessResult end = FinishProcess(dabbler);
  ASSERT_EQ(0, end.exitCode) << end.Describe();
  TilePixels saved;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), saved));
  EXPECT_TRUE(SameTile(painted, saved)) << "closing the window is Q: the edit is saved";
}

}  // namespace
