// The SDL window on a real X server (our own Xvfb), driven with real X input from xdotool:
// a mouse move and click, every key without a character (the keypad's too), "+", "!",
// keypad "+" and "-", Alt-X, Tab and Esc; then what the program received and a screenshot
// of the window are checked. The real pointer over windows of several sizes and shapes is
// checked against what each window shows under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/pc.h"
#include "platform/view_geometry.h"
#include "platform/window_backend.h"
#include "tests/support/mouse.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"
#include "tests/support/xvfb.h"

namespace {

std::atomic<bool> g_ready{false};
std::atomic<bool> g_abort{false};
std::atomic<int> g_events{0};
std::atomic<int> g_pointer{-1};  // x * 1000 + y, as the program last saw it
std::string g_log;

std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

bool WaitFor(const std::atomic<int>& counter, int value) {
  for (int i = 0; i < 500 && counter.load() < value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return counter.load() >= value;
}

// Left half colour 1, right half colour 12; a click puts a 20 x 20 yellow square at the
// pointer; keys are logged until Esc. The pointer is shown.
int WindowProgram(Pc& pc) {
  EnterGraphics(pc, "");
  if (GraphicsStatus(pc) != 0) return 2;
  SetFillColour(pc, 1);
  FillBox(pc, 0, 0, 319, 349);
  SetFillColour(pc, 12);
  FillBox(pc, 320, 0, 639, 349);
  CallMouse(pc, 0);
  CallMouse(pc, 1);
  g_ready = true;
  uint16_t before = 0;
  while (!g_abort) {
    int x, y;
    const uint16_t buttons = CallMouse(pc, 3, &x, &y);
    g_pointer = x * 1000 + y;
    if ((buttons & 1) && !(before & 1)) {
      SetFillColour(pc, 14);
      FillBox(pc, x, y, x + 19, y + 19);
      g_log += "click " + std::to_string(x) + "," + std::to_string(y) + " ";
      ++g_events;
    }
    before = buttons;
    if (KeyAvailable(pc)) {
      const uint8_t key = ReadKeyCode(pc);
      g_log += "K" + std::to_string(key) + " ";
      ++g_events;
      if (key == KeyEsc) break;
    }
  }
  if (g_abort) return 1;  // the driver gave up: nothing more will be typed
  g_log += "model" + std::to_string(ReadPixel(pc, 162, 182)) + " ";
  g_log += "[" + ConsoleReadLine(pc) + "] model" + std::to_string(ReadPixel(pc, 600, 349)) + " ";
  ++g_events;
  SetWindowCloseKey(pc, 'Q');
  while (ReadKeyCode(pc) != 'Q' && !g_abort) {
  }
  g_log += "closed buttons" + std::to_string(CallMouse(pc, 3));
  LeaveGraphics(pc);
  return 0;
}

}  // namespace

// What a window manager sends when the user closes a window (window_close.cpp).
void AskToClose(const std::string& display, unsigned long window);

namespace {

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry ParseGeometry(const std::string& shell) {
  Geometry g;
  auto value = [&](const char* name) {
    const size_t at = shell.find(std::string(name) + "=");
    return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(name) + 1);
  };
  g.x = value("X");
  g.y = value("Y");
  g.width = value("WIDTH");
  g.height = value("HEIGHT");
  return g;
}

TEST(Window, RealXInputReachesTheProgramAndTheWindowShowsTheScreen) {
  ScratchDir dir;
  XvfbServer xvfb("800x600x24");
  ASSERT_GT(xvfb.pid, 0) << "Xvfb could not be started (package xvfb)";
  const std::string display = xvfb.display;
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");

  std::string geometryText, failure;
  std::thread driver([&] {
    for (int i = 0; i < 500 && !g_ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asked again until it answers: an X error met while xdotool walks the windows ends it
    // at once with no window named, and the window may not be shown yet.
    std::string id, said;
    for (int i = 0; i < 600 && id.empty(); ++i) {
      said = Shell("xdotool search --onlyvisible --name '^KRO$' 2>&1");
      const size_t digits = said.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && said[digits] == '\n') id = said.substr(0, digits);
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (id.empty() && !said.empty()) std::fprintf(stderr, "xdotool: %s", said.c_str());
    }
    if (id.empty()) {
      failure = "window not found";
      g_abort = true;
      return;
    }
    const std::string window = id;
    geometryText = Shell("xdotool getwindowgeometry --shell " + window);
    // SDL drops a click it reads within 10 ms of its window getting the focus, and with no
    // window manager SDL gives the focus itself when the window shows: the click follows
    // once the program has seen the move, so the focus is behind it.
    Shell("xdotool mousemove --window " + window + " 160 240");
    for (int i = 0; i < 500 && g_pointer != 160 * 1000 + 175; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Shell("xdotool click 1");
    if (!WaitFor(g_events, 1)) failure = "click not received";
    Shell("xdotool key Next plus alt+x F11 KP_Subtract");
    if (!WaitFor(g_events, 9)) failure += " keys not received";
    // The rest of the keys without a character, the keypad's with NumLock off, and keys
    // whose character needs Shift.
    Shell("xdotool key F1 F10 F12 Home Up Prior Left Right End Down Insert Delete");
    if (!WaitFor(g_events, 33)) failure += " cursor keys not received";
    Shell("xdotool key KP_Home KP_Next Tab exclam KP_Add");
    if (!WaitFor(g_events, 40)) failure += " keypad keys not received";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a frame or two to be shown
    Shell("import -window root shot.png");
    Shell("xdotool key Escape");
    if (!WaitFor(g_events, 41)) {
      failure += " Esc not received";
      g_abort = true;
      AskToClose(display, std::stoul(window));  // wherever the program waits, it ends
      return;
    }
    Shell("xdotool type hx && xdotool key BackSpace && xdotool type i");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Shell("import -window root line.png");
    Shell("xdotool key Return");
    if (!WaitFor(g_events, 42)) failure += " line not received";
    AskToClose(display, std::stoul(window));
  });
  PcOptions options;
  options.video = "window";
  g_log.clear();
  ProgramRun run = RunCaptured(WindowProgram, {"prog"}, options);
  driver.join();

  EXPECT_EQ(failure, "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Window pixel (160, 240) of a 640 x 480 window is screen pixel (160, 175).
  EXPECT_EQ(g_log,
            "click 160,175 K0 K81 K43 K0 K45 K0 K133 K45 "
            "K0 K59 K0 K68 K0 K134 K0 K71 K0 K72 K0 K73 K0 K75 K0 K77 K0 K79 K0 K80 K0 K82 K0 K83 "
            "K0 K71 K0 K81 K9 K33 K43 "
            "K27 model14 [hi] model12 closed buttons0");
  EXPECT_EQ(run.err, "hi\n");  // the typed line is echoed to the console stream

  const Geometry g = ParseGeometry(geometryText);
  ASSERT_GT(g.width, 0) << geometryText;
  EXPECT_EQ(g.width * 3, g.height * 4) << "the window keeps the 4:3 shape";
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string error;
  ASSERT_TRUE(ReadPngRgb("shot.png", width, height, rgb, error)) << error;
  // The colour shown at the middle of screen pixel (sx, sy).
  auto shown = [&](int sx, int sy) {
    const int wx = g.x + (2 * sx + 1) * g.width / (2 * ScreenWidth);
    const int wy = g.y + (2 * sy + 1) * g.height / (2 * ScreenHeight);
    const uint8_t* p = &rgb[(size_t(wy) * size_t(width) + size_t(wx)) * 3];
    return StandardColourNumber(p[0], p[1], p[2]);
  };
  const struct {
    int x, y, colour;
  } samples[] = {
      {100, 50, 1},   {300, 340, 1}, {330, 10, 12}, {639, 349, 12}, {176, 190, 14},  // the square
      {162, 182, 15},  // inside the pointer, drawn over the square at presentation only
  };
  for (auto& s : samples) EXPECT_EQ(shown(s.x, s.y), s.colour) << "screen pixel " << s.x << "," << s.y;

  // While the line was typed it showed over the bottom of the window, white on black.
  ASSERT_TRUE(ReadPngRgb("line.png", width, height, rgb, error)) << error;
  int white = 0, black = 0, other = 0;
  for (int wy = g.y + g.height - g.height * 16 / 480; wy < g.y + g.height; ++wy) {
    for (int wx = g.x; wx < g.x + g.width; ++wx) {
      const uint8_t* p = &rgb[(size_t(wy) * size_t(width) + size_t(wx)) * 3];
      const int c = StandardColourNumber(p[0], p[1], p[2]);
      white += c == 15;
      black += c == 0;
      other += c != 0 && c != 15;
    }
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, white);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(shown(600, 10), 12);
}

// Nothing changed: polling presents nothing. Many changes between polls: at most one frame
// per display refresh (60 Hz under Xvfb), however fast the program draws.
TEST(Window, PresentsOnlyWhatChangedAndAtMostOncePerRefresh) {
  XvfbServer xvfb("800x600x24");
  ASSERT_GT(xvfb.pid, 0);
  const std::string display = xvfb.display;
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  auto pc = std::make_unique<Pc>();
  pc->options.video = "window";
  StartDevices(*pc);
  EnterGraphics(*pc, "");
  EXPECT_EQ(pc->devices.window, nullptr) << "no window before the program asks for input";
  KeyAvailable(*pc);
  ASSERT_NE(pc->devices.window, nullptr);
  // The first picture goes out, and the X server's first exposures of the new window are
  // answered: settled once 100 ms pass without a presentation (a loaded server is slow).
  uint64_t settled = ~uint64_t(0);
  for (int round = 0; round < 50 && WindowPresentations(*pc) != settled; ++round) {
    settled = WindowPresentations(*pc);
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (int j = 0; j < 20; ++j) KeyAvailable(*pc);
    }
  }
  for (int i = 0; i < 50; ++i) KeyAvailable(*pc);
  EXPECT_EQ(WindowPresentations(*pc), settled);
  // Focus and the pointer coming and going change nothing on the screen either.
  for (Uint8 change : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_ENTER, SDL_WINDOWEVENT_LEAVE,
                       SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_FOCUS_LOST}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = change;
    SDL_PushEvent(&e);
  }
  // Nor does the hidden pointer moving about.
  for (int i = 0; i < 3; ++i) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100 + 50 * i;
    e.motion.y = 100;
    SDL_PushEvent(&e);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a frame's time for any presentation
  for (int i = 0; i < 20; ++i) KeyAvailable(*pc);
  EXPECT_EQ(WindowPresentations(*pc), settled);
  EXPECT_NE(pc->devices.mouse.x, MouseCentreX);  // the moves were taken
  // Once shown, the pointer is presented, and its moves are too.
  CallMouse(*pc, 0);
  CallMouse(*pc, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 20; ++i) KeyAvailable(*pc);
  EXPECT_EQ(WindowPresentations(*pc), settled + 1);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 30;
  move.motion.y = 40;
  SDL_PushEvent(&move);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 20; ++i) KeyAvailable(*pc);
  EXPECT_EQ(WindowPresentations(*pc), settled + 2);
  const uint64_t shown = WindowPresentations(*pc);

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i) {
    PlotPixel(*pc, i % ScreenWidth, (i / ScreenWidth) % ScreenHeight, uint8_t(i & 15));
    KeyAvailable(*pc);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const uint64_t frames = WindowPresentations(*pc) - shown;
  EXPECT_GE(frames, 1u);
  // Frames are spaced by 1000 / 60 = 16 whole milliseconds of SDL's clock, which counts
  // whole milliseconds: at least 15 of ours between two frames.
  EXPECT_LE(double(frames), ms / 15 + 2) << frames << " frames in " << ms << " ms";
  LeaveGraphics(*pc);
  StopDevices(*pc);
}

// ---------------------------------------------------------------- the pointer at many sizes

// Each screen pixel in the colour (x mod 4) + 4 (y mod 4): any pixel differs from every other
// within three across and three down, so the colour shown under the real pointer tells which
// screen pixel the window drew there.
int PatternColour(int x, int y) { return (x & 3) | (y & 3) << 2; }

std::atomic<bool> g_patternReady{false};
std::atomic<bool> g_patternDone{false};
std::atomic<int> g_patternPointer{-1};     // x * 1000 + y, as the program last saw it
std::atomic<uint64_t> g_patternFrames{0};  // frames the window presented

// The pattern, the pointer hidden (as SNAPPO keeps it), polled until told to stop.
int PatternProgram(Pc& pc) {
  EnterGraphics(pc, "");
  if (GraphicsStatus(pc) != 0) return 2;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) PlotPixel(pc, x, y, uint8_t(PatternColour(x, y)));
  }
  CallMouse(pc, 0);
  CallMouse(pc, 2);
  g_patternReady = true;
  while (!g_patternDone) {
    int x, y;
    CallMouse(pc, 3, &x, &y);
    g_patternPointer = x * 1000 + y;
    g_patternFrames = WindowPresentations(pc);
    KeyAvailable(pc);
  }
  LeaveGraphics(pc);
  return 0;
}

bool WaitForPointer(const std::function<bool(int)>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done(g_patternPointer.load())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Where the real pointer is put over a window of one size, and what is shown there.
struct PointerProbe {
  int windowX, windowY;  // in the window
};

// The window pixels around screen pixel (sx, sy): one before its span to one after, down its
// column and along its row, as far as the window reaches. The span is found from the size
// alone, by the view's rule; what each pixel shows is read from the window, not from that rule.
void ProbesAround(const ViewRect& view, int windowWidth, int windowHeight, int sx, int sy,
                  std::vector<PointerProbe>& probes) {
  const int wx = FirstWindowPixelOf(sx, view.x, view.width, ScreenWidth);
  const int wy = FirstWindowPixelOf(sy, view.y, view.height, ScreenHeight);
  for (int d = -1; d <= 3; ++d) {
    if (wy + d >= 0 && wy + d < windowHeight) probes.push_back({wx, wy + d});
    if (d != 0 && wx + d >= 0 && wx + d < windowWidth) probes.push_back({wx + d, wy});
  }
}

// The real pointer, moved with xdotool over chosen screen pixels of windows of several sizes
// and shapes, is reported on the screen pixel that the window shows under it; over the bars
// beside a view of another shape it stays on the nearest edge pixel.
TEST(Window, ThePointerIsOnTheScreenPixelShownUnderItAtEverySize) {
  XvfbServer xvfb("1600x1200x24");  // the window opens at 1280 x 960 on it
  ASSERT_GT(xvfb.pid, 0);
  setenv("DISPLAY", xvfb.display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::string x = "DISPLAY=" + xvfb.display + " ";

  const int sizes[][2] = {{1280, 960}, {1500, 700}, {700, 1100}, {1111, 833}};
  const int chosen[][2] = {{200, 100}, {1, 1}, {639, 349}, {320, 175}, {123, 287}, {413, 32}};
  std::string failures;
  int probed = 0;
  std::thread driver([&] {
    for (int i = 0; i < 500 && !g_patternReady; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string id;
    for (int i = 0; i < 600 && id.empty(); ++i) {
      const std::string said = Shell(x + "xdotool search --onlyvisible --name '^KRO$' 2>/dev/null");
      const size_t digits = said.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && said[digits] == '\n') id = said.substr(0, digits);
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (id.empty()) {
      failures = "window not found";
      g_patternDone = true;
      return;
    }
    for (size_t n = 0; n < std::size(sizes); ++n) {
      const int* size = sizes[n];
      const uint64_t framesBefore = g_patternFrames;
      Shell(x + "xdotool windowsize --sync " + id + " " + std::to_string(size[0]) + " " + std::to_string(size[1]));
      // A new frame at the new size, then a little more for the server to have it all.
      for (int i = 0; i < 500 && g_patternFrames == framesBefore && n > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const Geometry g = ParseGeometry(Shell(x + "xdotool getwindowgeometry --shell " + id));
      const std::string label = std::to_string(g.width) + "x" + std::to_string(g.height);
      if (g.width != size[0] || g.height != size[1]) {
        failures += " window is " + label;
        continue;
      }
      Shell(x + "import -window root pointer.png");
      int width = 0, height = 0;
      std::vector<uint8_t> rgb;
      std::string error;
      if (!ReadPngRgb("pointer.png", width, height, rgb, error)) {
        failures += " " + error;
        continue;
      }
      auto shown = [&](int wx, int wy) {
        const uint8_t* p = &rgb[(size_t(g.y + wy) * size_t(width) + size_t(g.x + wx)) * 3];
        return StandardColourNumber(p[0], p[1], p[2]);
      };
      const ViewRect view = ViewInWindow(g.width, g.height);
      std::vector<PointerProbe> probes;
      for (const auto& c : chosen) ProbesAround(view, g.width, g.height, c[0], c[1], probes);
      // Over the bars: the edge pixel of the same row or column.
      if (view.x > 0) probes.push_back({view.x / 2, g.height / 2});
      if (view.y > 0) probes.push_back({g.width / 3, g.height - 1 - view.y / 2});
      for (const PointerProbe& probe : probes) {
        // First to the top left corner, which is screen pixel (0, 0) at any size, so the
        // report that follows is the probe's.
        Shell(x + "xdotool mousemove --window " + id + " 0 0");
        if (!WaitForPointer([](int p) { return p == 0; })) failures += " " + label + " corner not reported;";
        Shell(x + "xdotool mousemove --window " + id + " " + std::to_string(probe.windowX) + " " +
              std::to_string(probe.windowY));
        if (!WaitForPointer([](int p) { return p != 0; })) failures += " " + label + " probe not reported;";
        const int reported = g_patternPointer, sx = reported / 1000, sy = reported % 1000;
        ++probed;
        const bool inView = probe.windowX >= view.x && probe.windowX < view.x + view.width && probe.windowY >= view.y &&
                            probe.windowY < view.y + view.height;
        const std::string where =
            " " + label + " window " + std::to_string(probe.windowX) + "," + std::to_string(probe.windowY);
        const std::string got = " reported " + std::to_string(sx) + "," + std::to_string(sy);
        if (!inView) {
          // A bar shows black; the pointer is on the screen's edge nearest to it.
          const int edgeX = probe.windowX < view.x ? 0 : probe.windowX >= view.x + view.width ? ScreenWidth - 1 : -1;
          const int edgeY = probe.windowY < view.y ? 0 : probe.windowY >= view.y + view.height ? ScreenHeight - 1 : -1;
          if (shown(probe.windowX, probe.windowY) != 0 || (edgeX >= 0 && sx != edgeX) || (edgeY >= 0 && sy != edgeY))
            failures += where + " (a bar)" + got + ";";
          continue;
        }
        // The colour shown there is the reported pixel's, and the report is near where a
        // plain proportion puts it, which the colours cannot tell apart 4 pixels off.
        const int nearX = (probe.windowX - view.x) * ScreenWidth / view.width;
        const int nearY = (probe.windowY - view.y) * ScreenHeight / view.height;
        if (shown(probe.windowX, probe.windowY) != PatternColour(sx, sy) || std::abs(sx - nearX) > 1 ||
            std::abs(sy - nearY) > 1) {
          failures += where + " shows colour " + std::to_string(shown(probe.windowX, probe.windowY)) + got + ";";
        }
      }
      // Each chosen pixel was reported at its first window pixel.
      for (const auto& c : chosen) {
        const int wx = FirstWindowPixelOf(c[0], view.x, view.width, ScreenWidth);
        const int wy = FirstWindowPixelOf(c[1], view.y, view.height, ScreenHeight);
        if (wx < 0 || wy < 0 || shown(wx, wy) != PatternColour(c[0], c[1]))
          failures += " " + label + " does not show " + std::to_string(c[0]) + "," + std::to_string(c[1]) + ";";
      }
    }
    g_patternDone = true;
  });
  PcOptions options;
  options.video = "window";
  ProgramRun run = RunCaptured(PatternProgram, {"prog"}, options);
  driver.join();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(failures, "");
  EXPECT_GE(probed, 180);  // 4 sizes, 6 chosen pixels, up to 9 window pixels each, bars
}

int DrawAndWait(Pc& pc) {
  EnterGraphics(pc, "");
  ConsoleWriteLine(pc, std::to_string(GraphicsStatus(pc)));
  SetFillColour(pc, 7);
  FillBox(pc, 0, 0, 9, 9);
  ConsoleWriteLine(pc, "drew");
  ReadKeyCode(pc);
  return 0;
}

// SDL is asked and fails (this leaves allocations of the desktop libraries behind, so it
// runs here, with the other tests that open displays): graphics were entered and drawn
// on, and the first wait for a key, which needs the window, ends the run with the reason.
TEST(Window, ADisplayThatCannotBeOpenedEndsTheRunWithTheReasonAtTheFirstWait) {
  setenv("DISPLAY", ":987", 1);  // no server there
  unsetenv("WAYLAND_DISPLAY");
  const std::string remedy = "or headless with KRO_VIDEO=headless and KRO_INPUT=script\n";
  // With no server, and with drivers that show nothing to anyone, even where SDL could
  // "open" their window.
  const struct {
    const char* driver;
    std::string start, end;
  } cases[] = {
      {"", "0\ndrew\nno display: SDL cannot open a window on :987 (", "); run it in a desktop session, " + remedy},
      {"dummy", "0\ndrew\nno display: SDL_VIDEODRIVER=dummy shows no window; unset it, " + remedy, ""},
      {"offscreen", "0\ndrew\nno display: SDL_VIDEODRIVER=offscreen shows no window; unset it, " + remedy, ""},
  };
  for (const auto& c : cases) {
    if (*c.driver != 0) setenv("SDL_VIDEODRIVER", c.driver, 1);
    PcOptions options;
    options.video = "window";
    ProgramRun run = RunCaptured(DrawAndWait, {"prog"}, options);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(run.exitCode, 1) << c.driver;
    EXPECT_EQ(run.err.substr(0, c.start.size()), c.start) << run.err;
    ASSERT_GE(run.err.size(), c.start.size() + c.end.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - c.end.size()), c.end) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << "one line: " << run.err;
  }
}

}  // namespace
