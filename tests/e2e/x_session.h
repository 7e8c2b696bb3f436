// A private X server for the real-window tests: Xvfb on a free display number, the KRO
// window found with xdotool, real X input, and screenshots read back as screen colours.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/process.h"

struct XSession {
  XSession();  // starts Xvfb; `display` is empty when that failed
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  std::string display;  // ":N"
  int pid = -1;
};

// Runs a command line through the shell with DISPLAY set; returns its standard output.
std::string XCommand(const XSession& x, const std::string& command);

struct WindowPlace {
  std::string id;                           // empty when no window was found
  int x = 0, y = 0, width = 0, height = 0;  // on the X screen
};
// The visible window titled exactly `title`, once one is there (waits up to `seconds`).
WindowPlace FindKroWindow(const XSession& x, const std::string& title, double seconds);

// Window pixels where screen pixel (sx, sy) is shown, for the pointer: the first window
// pixel whose mapping back gives exactly that screen pixel (-1 in a window too small to show it).
int WindowXFor(const WindowPlace& w, int sx);
int WindowYFor(const WindowPlace& w, int sy);

// The X screen as RGB, row by row; false when `import` failed.
struct XShot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
bool TakeXShot(const XSession& x, const std::string& file, XShot& shot);

// The 640 x 350 screen as shown in the window's 4:3 view, read at the middle of each screen pixel;
// 255 where the colour shown is none of the 16 standard colours.
std::vector<uint8_t> ScreenInWindow(const XShot& shot, const WindowPlace& w);

// Root coordinates of screen pixel (sx, sy) of the window, as xdotool takes them ("X Y").
std::string RootPoint(const WindowPlace& w, int sx, int sy);
// Takes screenshots until `shows` holds for the screen shown in the window; false when it
// never did within `seconds`.
bool WaitForWindowScreen(const XSession& x, const WindowPlace& w, double seconds,
                         const std::function<bool(const std::vector<uint8_t>&)>& shows);
