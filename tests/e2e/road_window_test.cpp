// The road of one picture in real windows: the three programs run as processes on a
// private Xvfb and are driven with real X input from xdotool, as a person would drive
// them. SNAPPO gets the file name on its standard input (no window is open at its
// prompt), the frame follows the X pointer and the number keys, DABBLER is painted by
// dragging with the buttons, and SHOW's window is read back from an X screenshot and
// compared pixel by pixel with the tile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>
#include <utility>

#include "common/image_block.h"
#include "tests/e2e/process.h"
#include "tests/e2e/road.h"
#include "tests/e2e/x_session.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

constexpr double ProgramSeconds = 120;
constexpr double WindowSeconds = 30;  // for a window to open and show what it should
constexpr double StepSeconds = 15;    // for one user action to show on the screen
constexpr int RetouchRounds = 5;      // goes over a stroke's missed cells at most so often
// Each window is titled with its program and file.
const std::string SnappoTitle = std::string("SNAPPO \u2014 ") + RoadGifName;
const std::string DabblerTitle = std::string("DABBLER \u2014 ") + CaptureFileName;
const std::string ShowTitle = std::string("PICPAK SHOW \u2014 ") + TileName;

using Screen = std::vector<uint8_t>;  // 640 x 350 colour numbers

struct Road {
  Road(XSession& session, EnvironmentList env) : x(session), environment(std::move(env)) {}
  XSession& x;
  EnvironmentList environment;
  int shots = 0;
  std::string lastDifference;

  RunningProcess Start(const std::string& program, const std::vector<std::string>& words,
                       const std::string& input = "") {
    std::vector<std::string> argv{ProgramPath(program)};
    argv.insert(argv.end(), words.begin(), words.end());
    return StartProcess(argv, environment, input, ProgramSeconds);
  }
  ProcessResult Run(const std::string& program, const std::vector<std::string>& words) {
    RunningProcess p = Start(program, words);
    return FinishProcess(p);
  }

  // Takes screenshots until `ready` holds for the screen shown in the window.
  bool WaitUntil(const WindowPlace& w, double seconds, const std::function<bool(const Screen&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      Screen screen;
      if (Shot(w, screen) && ready(screen)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
  bool Shot(const WindowPlace& w, Screen& screen) {
    XShot shot;
    if (!TakeXShot(x, "x-" + std::to_string(++shots % 2) + ".png", shot)) return false;
    screen = ScreenInWindow(shot, w);
    return true;
  }
  bool WaitForScreen(const WindowPlace& w, const Screen& expected, double seconds = StepSeconds) {
    const bool same = WaitUntil(w, seconds, [&](const Screen& s) {
      ::testing::AssertionResult r = SameScreen(expected, s);
      lastDifference = r ? "" : r.message();
      return bool(r);
    });
    return same;
  }

  void Xdo(const std::string& commands) { XCommand(x, "xdotool " + commands); }
};

bool SameArea(const Screen& expected, const Screen& got, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (expected[size_t(y) * ShotWidth + size_t(x)] != got[size_t(y) * ShotWidth + size_t(x)]) return false;
    }
  }
  return true;
}

bool SwatchShows(const Screen& s, uint8_t colour) {
  for (int y = 300; y <= 340; y += 8) {
    for (int x = 550; x <= 600; x += 10) {
      if (s[size_t(y) * ShotWidth + size_t(x)] != colour) return false;
    }
  }
  return true;
}

Screen FramedScreen(const ScreenPicture& picture, int left, int top) {
  Screen screen = picture.pixels;
  for (int y = top; y < top + TileHeight && y < PictureHeight; ++y) {
    for (int x = left; x < left + TileWidth && x < PictureWidth; ++x) screen[size_t(y) * PictureWidth + size_t(x)] ^= 7;
  }
  return screen;
}

TEST(WindowRoad, OnePictureThroughRealWindowsWithXInput) {
  ScratchDir scratch;
  for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/Xvfb"}) {
    ASSERT_EQ(0, ::access(tool, X_OK)) << tool << " is missing (packages xdotool, imagemagick, xvfb)";
  }
  XSession x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started";
  Road road(x, {{"DISPLAY", x.display},
                {"WAYLAND_DISPLAY", ""},
                {"KRO_VIDEO", "window"},
                {"SDL_VIDEODRIVER", "x11"},
                // What the X and GL libraries keep at exit is not the programs' to free.
                {"ASAN_OPTIONS", "detect_leaks=0"}});
  const ScreenPicture picture = MakeLandscape();
  ASSERT_EQ("", WriteGif87a(RoadGifName, picture));

  // SNAPPO: the name comes from standard input while no window is open.
  RunningProcess snappo = road.Start("snappo", {}, std::string(RoadGifName) + "\n");
  WindowPlace w = FindKroWindow(x, SnappoTitle, WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no SNAPPO window; " << FinishProcess(snappo).Describe();
  // Decoding is done when the bottom right corner, never under the starting frame, shows.
  ASSERT_TRUE(road.WaitUntil(w, WindowSeconds, [&](const Screen& s) {
    return SameArea(picture.pixels, s, 540, 300, 639, 349);
  })) << "the picture was not decoded into the window";
  w = FindKroWindow(x, SnappoTitle, WindowSeconds);  // the window as it is now, after any re-creation
  road.Xdo("mousemove " + RootPoint(w, CaptureMouseX, CaptureMouseY));
  ASSERT_TRUE(road.WaitForScreen(w, FramedScreen(picture, CaptureMouseX, CaptureMouseY)))
      << "the frame does not follow the pointer: " << road.lastDifference;
  for (const char* key = CaptureNudgeKeys; *key != 0; ++key) road.Xdo(std::string("key ") + *key);
  ASSERT_TRUE(road.WaitForScreen(w, FramedScreen(picture, CaptureLeft, CaptureTop)))
      << "the nudge keys do not move the frame: " << road.lastDifference;
  road.Xdo("key space");
  for (int i = 0; i < 500 && ReadFileBytes(CaptureFileName).size() != TileBlockLength; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  road.Xdo("key Escape");
  ProcessResult snappoEnd = FinishProcess(snappo);
  ASSERT_EQ(0, snappoEnd.exitCode) << snappoEnd.Describe();
  TilePixels captured;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes(CaptureFileName), captured));
  ASSERT_TRUE(SameTile(CapturedTile(picture), captured)) << "SNAPPO.DAT";

  // DABBLER: each colour step shows in the swatch, each stroke in the life-size copy.
  RunningProcess dabbler = road.Start("dabbler", {CaptureFileName});
  w = FindKroWindow(x, DabblerTitle, WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no DABBLER window; " << FinishProcess(dabbler).Describe();
  ASSERT_TRUE(road.WaitUntil(w, WindowSeconds, [&](const Screen& s) {
    return LifeSizeCopyShows(s, captured) && SwatchShows(s, DabblerStartColour);
  })) << "DABBLER does not show the tile";
  w = FindKroWindow(x, DabblerTitle, WindowSeconds);
  TilePixels painted = captured;
  uint8_t colour = DabblerStartColour;
  int retouches = 0;
  for (const Stroke& stroke : RoadStrokes()) {
    road.Xdo("mousemove " + RootPoint(w, 600, 200));  // the pointer in the window: the keys go there
    for (ColourStep step : stroke.steps) {
      road.Xdo(step == ColourStep::Plus ? "key plus" : step == ColourStep::Minus ? "key minus" : "click 3");
      colour = uint8_t(step == ColourStep::Minus ? (colour + 15) % 16 : (colour + 1) % 16);
    }
    ASSERT_TRUE(road.WaitUntil(w, StepSeconds, [&](const Screen& s) { return SwatchShows(s, colour); }))
        << "paint colour " << int(colour) << " not in the swatch";
    road.Xdo("mousemove " + RootPoint(w, stroke.points[0].first, stroke.points[0].second) + " sleep 0.05 mousedown 1");
    std::string drag;
    for (auto [px, py] : stroke.points) {
      drag += " sleep 0.03 mousemove " + RootPoint(w, px, py);
      painted.Set(px / 2, py / 2, colour);
    }
    road.Xdo(drag);
    // A program that falls behind (a loaded machine) takes two moves at once and never
    // sees the first: the user goes back over the cells that stayed unpainted.
    for (int round = 0; round < RetouchRounds; ++round) {
      Screen now;
      if (!road.Shot(w, now)) continue;
      std::string retouch;
      for (auto [px, py] : stroke.points) {
        if (now[size_t(py / 2) * ShotWidth + size_t(459 + px / 2)] != colour) {
          retouch += " mousemove " + RootPoint(w, px, py) + " sleep 0.05";
        }
      }
      if (retouch.empty()) break;
      ++retouches;
      road.Xdo(retouch);
    }
    road.Xdo("sleep 0.05 mouseup 1");
    ASSERT_TRUE(road.WaitUntil(w, StepSeconds, [&](const Screen& s) { return LifeSizeCopyShows(s, painted); }))
        << "the stroke in colour " << int(colour) << " is not in the life-size copy";
  }
  if (retouches > 0) std::cout << "strokes gone over again: " << retouches << "\n";
  road.Xdo("mousemove " + RootPoint(w, 600, 200) + " key r");
  TilePixels mirrored = painted;
  Mirror(mirrored);
  ASSERT_TRUE(road.WaitUntil(w, StepSeconds, [&](const Screen& s) { return LifeSizeCopyShows(s, mirrored); }))
      << "R did not mirror the picture";
  road.Xdo("key q");
  ProcessResult dabblerEnd = FinishProcess(dabbler);
  ASSERT_EQ(0, dabblerEnd.exitCode) << dabblerEnd.Describe();
  const TilePixels expected = EditedTile(picture);
  const Bytes edited = ReadFileBytes(CaptureFileName);
  EXPECT_EQ(EncodeBlock(expected), edited) << "SNAPPO.DAT after DABBLER";

  // PICPAK: ADD, LIST, EXTRACT; SHOW in its window; TOBMP.
  ProcessResult add = road.Run("picpak", {"ADD", CaptureFileName});
  ASSERT_EQ(0, add.exitCode) << add.Describe();
  EXPECT_EQ("Adding SNAPPO\r\n", AfterBanner(add.out));
  const uint32_t clen = uint32_t(ReadFileBytes("resource.002").size() - LibraryIndexBytes);
  ProcessResult list = road.Run("picpak", {"LIST"});
  EXPECT_EQ(OneTileListing(TileName, clen, Checksum(edited)), AfterBanner(list.out));
  ProcessResult extract = road.Run("picpak", {"EXTRACT", TileName});
  ASSERT_EQ(0, extract.exitCode) << extract.Describe();
  EXPECT_EQ(edited, ReadFileBytes("SNAPPO.OUT"));

  RunningProcess show = road.Start("picpak", {"SHOW", TileName});
  w = FindKroWindow(x, ShowTitle, WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no SHOW window; " << FinishProcess(show).Describe();
  EXPECT_TRUE(road.WaitForScreen(w, ShowScreen(expected), WindowSeconds))
      << "SHOW's window against the tile: " << road.lastDifference;
  w = FindKroWindow(x, ShowTitle, WindowSeconds);
  road.Xdo("mousemove " + RootPoint(w, 320, 300) + " key space");
  ProcessResult showEnd = FinishProcess(show);
  ASSERT_EQ(0, showEnd.exitCode) << showEnd.Describe();

  std::filesystem::create_directories("d/forge/oakgate/bmps");
  road.environment.push_back({"KRO_DRIVE_D", scratch.path + "/d"});
  ProcessResult tobmp = road.Run("picpak", {"TOBMP"});
  ASSERT_EQ(0, tobmp.exitCode) << tobmp.Describe();
  EXPECT_TRUE(BitmapShowsTile(ReadFileBytes("d/forge/oakgate/bmps/SNAPPO.BMP"), expected));
}

}  // namespace
