// Window open time under Xvfb: from the start of `picpak SHOW` to its window mapped, and to
// the first frame shown (the tile's colour read back from the window). Whole processes,
// medians over the rounds. Run: bench/window_open [rounds] [picpak binary].
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "bench/process_pairs.h"
#include "common/image_block.h"
#include "picpak/picpak.h"
#include "platform/screen_model.h"
#include "tests/support/xvfb.h"

namespace {

constexpr uint8_t TileColour = 12;
constexpr int SampleX = 90, SampleY = 80;  // window pixels inside the tile at the top left
constexpr double GiveUpMs = 10000;

// A standard tile of one colour (planes of a row in turn, bit 3 first).
std::vector<uint8_t> SolidTile(uint8_t colour) {
  const uint32_t plane = PlaneRowBytes(TileWidth);
  std::vector<uint8_t> block(TileBlockLength, 0);
  SetBlockHeader(block.data(), TileWidth - 1, TileHeight - 1);
  for (int y = 0; y < TileHeight; ++y) {
    uint8_t* row = block.data() + BlockHeaderBytes + size_t(y) * 4 * plane;
    for (int p = 0; p < 4; ++p) {
      if (colour >> (3 - p) & 1) std::fill(row + p * plane, row + (p + 1) * plane, uint8_t(0xFF));
    }
  }
  return block;
}

bool MakeLibrary() {
  const std::vector<uint8_t> tile = SolidTile(TileColour);
  std::ofstream("RED.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(tile.data()), std::streamsize(tile.size()));
  static FILE* sink = std::fopen("/dev/null", "w");
  PcOptions options;
  options.out = sink;
  options.err = sink;
  options.video = "headless";
  const char* argv[] = {"picpak", "ADD", "RED.DAT"};
  return RunProgram(options, 3, argv, PicpakRun) == 0;
}

// The window most lately mapped under the root, after the events so far (SDL may make its
// window again for the renderer); `latest` stays when none was.
Window TakeMaps(Display* x, Window latest) {
  while (XPending(x) > 0) {
    XEvent e;
    XNextEvent(x, &e);
    if (e.type == MapNotify) latest = e.xmap.window;
  }
  return latest;
}

Window WaitForMap(Display* x, double deadline) {
  Window w = 0;
  while (w == 0 && NowMs() < deadline) {
    pollfd ready{ConnectionNumber(x), POLLIN, 0};
    ::poll(&ready, 1, 5);
    w = TakeMaps(x, 0);
  }
  return w;
}

bool ShowsTile(Display* x, Window w) {
  XImage* image = XGetImage(x, w, SampleX, SampleY, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  const Rgb c = StandardColours[TileColour];
  return pixel == (unsigned long)(c.r << 16 | c.g << 8 | c.b);
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // a window gone between looks

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  char pattern[] = "/tmp/bench-window-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0 || !MakeLibrary()) return 1;
  std::string display;
  const pid_t server = StartXvfb("800x600x24", display);
  if (server <= 0) return 1;
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("KRO_VIDEO", "window", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return 1;
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  std::vector<double> mapped, shown;
  for (int round = 0; round < rounds; ++round) {
    const char* program = argc > 2 ? argv[2] : PICPAK_BINARY;
    const char* args[] = {program, "SHOW", "RED", nullptr};
    const double start = NowMs();
    pid_t pid;
    if (posix_spawn(&pid, program, nullptr, nullptr, const_cast<char**>(args), environ) != 0) return 1;
    Window w = WaitForMap(x, start + GiveUpMs);
    const double map = NowMs();
    bool seen = false;
    while (w != 0 && !(seen = ShowsTile(x, w)) && NowMs() < start + GiveUpMs) w = TakeMaps(x, w);
    const double frame = NowMs();
    ::kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!seen) {
      std::printf("round %d: no frame seen\n", round);
      return 1;
    }
    mapped.push_back(map - start);
    shown.push_back(frame - start);
  }
  std::printf("picpak SHOW under Xvfb, %d rounds: window mapped %.1f ms, first frame shown %.1f ms (medians)\n", rounds,
              Median(mapped), Median(shown));
  XCloseDisplay(x);
  StopXvfb(server);
  std::system((std::string("rm -rf ") + pattern).c_str());
  return 0;
}
