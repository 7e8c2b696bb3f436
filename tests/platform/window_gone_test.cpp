// However a program's window goes away, no work is lost: the programs run as processes on
// a private Xvfb, and their window is closed through the window manager's request,
// destroyed by another client (xdotool windowclose), or its X server is killed. DABBLER
// then saves as on Q, SNAPPO ends as on Esc, SHOW and SLIDESHOW as on a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tests/e2e/picture_maker.h"
#include "tests/e2e/process.h"
#include "tests/e2e/x_session.h"
#include "tests/support/scratch.h"

// What a window manager sends when the user closes a window (window_close.cpp).
void AskToClose(const std::string& display, unsigned long window);

namespace {

constexpr double ProgramSeconds = 60;
constexpr double WindowSeconds = 30;
constexpr double StepSeconds = 15;
constexpr int LifeSizeX = 459;  // DABBLER's life-size copy, at the top right
constexpr int TileWidth = 181, TileHeight = 121;
constexpr uint32_t TileBytes = 11138;

enum class Way { CloseRequest, DestroyedByAnotherClient, ServerKilled };
const char* Name(Way way) {
  return way == Way::CloseRequest               ? "close request"
         : way == Way::DestroyedByAnotherClient ? "windowclose"
                                                : "server killed";
}

Bytes NoiseTile() {
  std::mt19937 random(12);
  Bytes tile(TileBytes);
  for (uint8_t& b : tile) b = uint8_t(random());
  tile[0] = TileWidth - 1;
  tile[1] = 0;
  tile[2] = TileHeight - 1;
  tile[3] = 0;
  return tile;
}

EnvironmentList WindowEnvironment(const XSession& x) {
  // What the X and GL libraries keep at exit is not the programs' to free.
  return {{"DISPLAY", x.display},
          {"WAYLAND_DISPLAY", ""},
          {"KRO_VIDEO", "window"},
          {"SDL_VIDEODRIVER", "x11"},
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

std::vector<uint8_t> Shown(const XSession& x, const WindowPlace& w) {
  XShot shot;
  if (!TakeXShot(x, "gone.png", shot)) return {};
  return ScreenInWindow(shot, w);
}

// Waits until the screen shown in the window differs from `before` inside the rectangle.
bool WaitForChange(const XSession& x, const WindowPlace& w, const std::vector<uint8_t>& before, int x1, int y1, int x2,
                   int y2) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(StepSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<uint8_t> now = Shown(x, w);
    for (int y = y1; !now.empty() && y <= y2; ++y) {
      for (int px = x1; px <= x2; ++px) {
        const size_t at = size_t(y) * PictureWidth + size_t(px);
        if (now[at] != before[at]) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return false;
}

void MakeItGo(XSession& x, const WindowPlace& w, Way way) {
  switch (way) {
    case Way::CloseRequest: AskToClose(x.display, std::stoul(w.id)); break;
    case Way::DestroyedByAnotherClient: XCommand(x, "xdotool windowclose " + w.id); break;
    case Way::ServerKilled:
      ::kill(x.pid, SIGKILL);
      ::waitpid(x.pid, nullptr, 0);
      x.pid = -1;
      // What the server would have removed at a normal end, so no later server meets a
      // stale lock or socket of this display.
      std::remove(("/tmp/.X" + x.display.substr(1) + "-lock").c_str());
      std::remove(("/tmp/.X11-unix/X" + x.display.substr(1)).c_str());
      break;
  }
}

class WindowGone : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    session.emplace();
    ASSERT_FALSE(session->display.empty()) << "Xvfb could not be started";
    WriteFileBytes("T.DAT", NoiseTile());
  }
  RunningProcess Start(const std::string& program, const std::vector<std::string>& words, const std::string& in = "") {
    std::vector<std::string> argv{ProgramPath(program)};
    argv.insert(argv.end(), words.begin(), words.end());
    return StartProcess(argv, WindowEnvironment(*session), in, ProgramSeconds);
  }
  ScratchDir scratch;
  std::optional<XSession> session;
};

// The edit is made with a real key in the window, and is on the screen but not yet in the
// file; the file afterwards is the one a Q after that key writes.
TEST_P(WindowGone, DabblerSavesItsUnsavedEditsAsOnQ) {
  WriteFileBytes("OUT.DAT", NoiseTile());
  WriteFileText("rq.txt", "key r\nkey q\n");
  ProcessResult expected =
      RunProcess({ProgramPath("dabbler"), "OUT.DAT"}, {{"KRO_VIDEO", "headless"}, {"KRO_INPUT", "rq.txt"}});
  ASSERT_EQ(expected.exitCode, 0) << expected.Describe();
  ASSERT_NE(ReadFileBytes("OUT.DAT"), NoiseTile());

  XSession& x = *session;
  RunningProcess dabbler = Start("dabbler", {"T.DAT"});
  const WindowPlace w = FindKroWindow(x, "DABBLER \u2014 T.DAT", WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no DABBLER window; " << FinishProcess(dabbler).Describe();
  const std::vector<uint8_t> before = Shown(x, w);
  ASSERT_FALSE(before.empty());
  XCommand(x, "xdotool mousemove --window " + w.id + " 600 300 key r");
  ASSERT_TRUE(WaitForChange(x, w, before, LifeSizeX, 0, LifeSizeX + TileWidth - 1, TileHeight - 1))
      << "the mirror never showed";
  EXPECT_EQ(ReadFileBytes("T.DAT"), NoiseTile()) << "saved before the window went";
  MakeItGo(x, w, GetParam());
  ProcessResult end = FinishProcess(dabbler);
  EXPECT_EQ(end.exitCode, 0) << Name(GetParam()) << ": " << end.Describe();
  EXPECT_EQ(ReadFileBytes("T.DAT"), ReadFileBytes("OUT.DAT")) << Name(GetParam());
}

TEST_P(WindowGone, SnappoEndsAsOnEsc) {
  ASSERT_EQ("", WriteGif87a("LAKE.GIF", MakeLandscape()));
  XSession& x = *session;
  RunningProcess snappo = Start("snappo", {}, "LAKE.GIF\n");
  const WindowPlace w = FindKroWindow(x, "SNAPPO \u2014 LAKE.GIF", WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no SNAPPO window; " << FinishProcess(snappo).Describe();
  MakeItGo(x, w, GetParam());
  ProcessResult end = FinishProcess(snappo);
  EXPECT_EQ(end.exitCode, 0) << Name(GetParam()) << ": " << end.Describe();
  EXPECT_FALSE(FileExistsOnHost("SNAPPO.DAT"));
}

TEST_P(WindowGone, ShowAndSlideshowEndAsOnAKey) {
  ProcessResult add = RunProcess({ProgramPath("picpak"), "ADD", "T.DAT"}, {{"KRO_VIDEO", "headless"}});
  ASSERT_EQ(add.exitCode, 0) << add.Describe();
  const Bytes library = ReadFileBytes("resource.002");
  const struct {
    std::vector<std::string> words;
    const char* title;
  } runs[] = {{{"SHOW", "t"}, "PICPAK SHOW \u2014 T"}, {{"SLIDESHOW"}, "PICPAK SLIDESHOW"}};
  for (const auto& run : runs) {
    if (session->pid <= 0) session.emplace();  // the last run killed its server
    XSession& x = *session;
    ASSERT_FALSE(x.display.empty());
    RunningProcess picpak = Start("picpak", run.words);
    const WindowPlace w = FindKroWindow(x, run.title, WindowSeconds);
    ASSERT_FALSE(w.id.empty()) << "no window " << run.title << "; " << FinishProcess(picpak).Describe();
    MakeItGo(x, w, GetParam());
    ProcessResult end = FinishProcess(picpak);
    EXPECT_EQ(end.exitCode, 0) << run.title << ", " << Name(GetParam()) << ": " << end.Describe();
    EXPECT_EQ(ReadFileBytes("resource.002"), library);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowGone,
                         ::testing::Values(Way::CloseRequest, Way::DestroyedByAnotherClient, Way::ServerKilled),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return std::string(info.param == Way::CloseRequest               ? "CloseRequest"
                                              : info.param == Way::DestroyedByAnotherClient ? "WindowClose"
                                                                                            : "ServerKilled");
                         });

}  // namespace
