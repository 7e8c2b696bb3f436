/*
 * Lets a test find, point at and look at a real window on an X server of its own, mostly by
 * running command-line tools through the shell. An XSession owns the server and supplies the
 * display that XCommand puts in front of a command line. The place found by FindKroWindow is a
 * snapshot that the other functions take as given, so it has to be found first and again after the
 * window moves or changes size. Pointer positions and screen samples both go through ViewInWindow,
 * which keeps the two mappings in step.
 */
#include "tests/e2e/x_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/view_geometry.h"
#include "tests/support/shot.h"
#include "tests/support/xvfb.h"

namespace {

constexpr const char* XvfbScreen = "800x600x24";       // the window opens at 640 x 480 on it
constexpr const char* ImportTool = "/usr/bin/import";  // ImageMagick's, not a stand-in on the PATH

// Picks a number out of lines such as "WIDTH=640": atoi stops at the line's end. A missing name
// gives 0, which FindKroWindow takes for a size as not ready yet.
int ShellValue(const std::string& text, const char* name) {
  const size_t at = text.find(std::string(name) + "=");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(name) + 1);
}

}  // namespace

XSession::XSession() {
  pid = StartXvfb(XvfbScreen, display);
  if (pid <= 0) display.clear();
}

XSession::~XSession() { StopXvfb(pid); }

std::string XCommand(const XSession& x, const std::string& command) {
  std::string output;
  // The assignment in front reaches one simple command; in a line joined with a semicolon or a
  // pipe it would hold for the first part alone.
  const std::string line = "DISPLAY=" + x.display + " " + command + " 2>/dev/null";
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    ::pclose(pipe);
  }
  // The exit status is not passed on: a command that failed without output and one that had
  // nothing to say both give an empty string.
  return output;
}

// The search uses the title up to its first blank, or all of it when there is none. Time is tested
// before the first try, so with 0 seconds no search is made.
WindowPlace FindKroWindow(const XSession& x, const std::string& title, double seconds) {
  WindowPlace place;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // xdotool's patterns see the title's bytes as the X property holds them, so the
    // candidates are found by the program's name and their titles compared whole.
    const std::string ids =
        XCommand(x, "xdotool search --onlyvisible --name '^" + title.substr(0, title.find(' ')) + "'");
    // An earlier pass may have left an id whose geometry was unusable.
    place.id.clear();
    for (size_t at = 0; at < ids.size() && place.id.empty();) {
      const size_t end = ids.find('\n', at);
      // Without a last newline `end` is npos, and substr then cuts the length down to what is
      // left.
      const std::string id = ids.substr(at, end - at);
      // xdotool ends the name with a newline, so the title gets one too for the comparison.
      if (XCommand(x, "xdotool getwindowname " + id) == title + "\n") place.id = id;
      at = end == std::string::npos ? ids.size() : end + 1;
    }
    if (!place.id.empty()) {
      const std::string geometry = XCommand(x, "xdotool getwindowgeometry --shell " + place.id);
      place.x = ShellValue(geometry, "X");
      place.y = ShellValue(geometry, "Y");
      place.width = ShellValue(geometry, "WIDTH");
      place.height = ShellValue(geometry, "HEIGHT");
      if (place.width > 0 && place.height > 0) return place;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A fresh value, so that an id without a usable size does not reach the caller.
  return WindowPlace{};
}

int WindowXFor(const WindowPlace& w, int sx) {
  const ViewRect view = ViewInWindow(w.width, w.height);
  return FirstWindowPixelOf(sx, view.x, view.width, ShotWidth);
}

int WindowYFor(const WindowPlace& w, int sy) {
  const ViewRect view = ViewInWindow(w.width, w.height);
  return FirstWindowPixelOf(sy, view.y, view.height, ShotHeight);
}

bool TakeXShot(const XSession& x, const std::string& file, XShot& shot) {
  XCommand(x, std::string(ImportTool) + " -window root " + file);
  std::string error;
  return ReadPngRgb(file, shot.width, shot.height, shot.rgb, error);
}

std::vector<uint8_t> ScreenInWindow(const XShot& shot, const WindowPlace& w) {
  // 255 stays wherever no standard colour is read, including window parts that lie outside the X
  // screen.
  std::vector<uint8_t> screen(size_t(ShotWidth) * ShotHeight, 255);
  const ViewRect view = ViewInWindow(w.width, w.height);
  for (int sy = 0; sy < ShotHeight; ++sy) {
    // Takes the middle of the screen row in whole numbers: in a view 480 high, row 100 is read at
    // 201 * 480 / 700 = 137.
    const int py = w.y + view.y + (2 * sy + 1) * view.height / (2 * ShotHeight);
    for (int sx = 0; sx < ShotWidth; ++sx) {
      const int px = w.x + view.x + (2 * sx + 1) * view.width / (2 * ShotWidth);
      if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) continue;
      const uint8_t* p = &shot.rgb[(size_t(py) * size_t(shot.width) + size_t(px)) * 3];
      const int n = StandardColourNumber(p[0], p[1], p[2]);
      if (n >= 0) screen[size_t(sy) * ShotWidth + size_t(sx)] = uint8_t(n);
    }
  }
  return screen;
}

std::string RootPoint(const WindowPlace& w, int sx, int sy) {
  // WindowXFor and WindowYFor count from the window's corner, so its place on the X screen is
  // added.
  return std::to_string(w.x + WindowXFor(w, sx)) + " " + std::to_string(w.y + WindowYFor(w, sy));
}

bool WaitForWindowScreen(const XSession& x, const WindowPlace& w, double seconds,
                         const std::function<bool(const std::vector<uint8_t>&)>& shows) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Looks at least once, even with 0 seconds. Time is tested after the shot and the pause, so a
  // call can last that much longer than `seconds`.
  do {
    XShot shot;
    if (TakeXShot(x, "window-screen.png", shot) && shows(ScreenInWindow(shot, w))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}
