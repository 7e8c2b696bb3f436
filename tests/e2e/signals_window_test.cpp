// Close signals and failed saves in the real window, on a private Xvfb with real X input:
// DABBLER with an unsaved edit made through the window (key R) gets SIGTERM, SIGHUP or
// SIGINT from outside and must save it, whole, however many signals follow; SNAPPO ends
// as on Esc with its capture kept, SHOW as on a key; closing DABBLER's terminal saves too.
// And a picture that goes read-only while DABBLER edits it: Q says why, the window stays
// with the edit, and once the file may be written again Q saves.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/e2e/picture_maker.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/e2e/x_session.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

constexpr double ProgramSeconds = 120;
constexpr double WindowSeconds = 30;     // for a window to open and show what it should
constexpr int SignalBurstLimit = 20000;  // signals sent every half millisecond until the run ends
const std::string DabblerTitle = "DABBLER \u2014 TILE.DAT";

struct SignalCase {
  const char* name;
  int number;
};
const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};

struct WindowRun {
  WindowRun() {
    // The programs inherit an ignored signal (a batch run in the background ignores
    // SIGINT): the usual dispositions first.
    for (const SignalCase& c : kSignals) std::signal(c.number, SIG_DFL);
  }
  XSession x;
  EnvironmentList Environment() const {
    return {{"DISPLAY", x.display},
            {"WAYLAND_DISPLAY", ""},
            {"KRO_VIDEO", "window"},
            {"SDL_VIDEODRIVER", "x11"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  RunningProcess Start(const std::vector<std::string>& argv, const std::string& input = "") {
    return StartProcess(argv, Environment(), input, ProgramSeconds);
  }
  void Xdo(const std::string& commands) { XCommand(x, "xdotool " + commands); }
};

bool ToolsThere() {
  for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/Xvfb"}) {
    if (::access(tool, X_OK) != 0) return false;
  }
  return true;
}

bool WaitForText(int fd, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WindowSeconds);
  do {
    std::string so;
    char piece[4096];
    ssize_t got;
    while ((got = ::pread(fd, piece, sizeof piece, off_t(so.size()))) > 0) so.append(piece, size_t(got));
    if (so.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The DABBLER window on TILE.DAT showing the tile, then mirrored with R through the window;
// returns the mirrored tile. The edit is on the screen only: nothing saved yet.
TilePixels ShowAndMirror(WindowRun& run, WindowPlace& w, const TilePixels& tile) {
  w = FindKroWindow(run.x, DabblerTitle, WindowSeconds);
  EXPECT_FALSE(w.id.empty()) << "no DABBLER window";
  EXPECT_TRUE(WaitForWindowScreen(run.x, w, WindowSeconds,
                                  [&](const std::vector<uint8_t>& s) { return LifeSizeCopyShows(s, tile); }));
  w = FindKroWindow(run.x, DabblerTitle, WindowSeconds);
  TilePixels mirrored = tile;
  Mirror(mirrored);
  run.Xdo("mousemove " + RootPoint(w, 600, 200) + " key r");
  EXPECT_TRUE(WaitForWindowScreen(run.x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return LifeSizeCopyShows(s, mirrored);
  })) << "R does not mirror the picture in the window";
  return mirrored;
}

TilePixels StartAndMirror(WindowRun& run, RunningProcess& dabbler, WindowPlace& w, const TilePixels& tile) {
  dabbler = run.Start({ProgramPath("dabbler"), "TILE.DAT"});
  return ShowAndMirror(run, w, tile);
}

TEST(WindowSignals, EachSignalSavesDabblersUnsavedEdit) {
  ASSERT_TRUE(ToolsThere()) << "xdotool, import or Xvfb is missing (packages xdotool, imagemagick, xvfb)";
  ScratchDir scratch;
  WindowRun run;
  ASSERT_FALSE(run.x.display.empty()) << "Xvfb could not be started";
  const TilePixels tile = TileFromPicture(MakeLandscape(), 100, 60);
  for (const SignalCase& c : kSignals) {
    WriteFileBytes("TILE.DAT", EncodeBlock(tile));
    RunningProcess dabbler;
    WindowPlace w;
    const TilePixels mirrored = StartAndMirror(run, dabbler, w, tile);
    ::kill(dabbler.pid, c.number);
    ProcessResult end = FinishProcess(dabbler);
    EXPECT_EQ(end.exitCode, 128 + c.number) << c.name << ": " << end.Describe();
    TilePixels saved;
    ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), saved)) << c.name;
    EXPECT_TRUE(SameTile(mirrored, saved)) << c.name << ": the unsaved edit is saved";
  }
}

TEST(WindowSignals, SignalsThatFollowTheFirstDoNotLoseTheSave) {
  ASSERT_TRUE(ToolsThere()) << "xdotool, import or Xvfb is missing (packages xdotool, imagemagick, xvfb)";
  ScratchDir scratch;
  WindowRun run;
  ASSERT_FALSE(run.x.display.empty()) << "Xvfb could not be started";
  const TilePixels tile = TileFromPicture(MakeLandscape(), 300, 150);
  WriteFileBytes("TILE.DAT", EncodeBlock(tile));
  RunningProcess dabbler;
  WindowPlace w;
  const TilePixels mirrored = StartAndMirror(run, dabbler, w, tile);
  // The first one starts the save; the others keep coming while it runs, and after.
  int sent = 0;
  for (; sent < SignalBurstLimit && StillRunning(dabbler); ++sent) {
    ::kill(dabbler.pid, kSignals[sent % 3].number);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ProcessResult end = FinishProcess(dabbler);
  // Signals that are pending together arrive lowest number first, so any of the three may
  // be the one taken; one that comes after the run has put its files in place ends the
  // process at once.
  EXPECT_TRUE(end.exitCode == 128 + SIGTERM || end.exitCode == 128 + SIGHUP || end.exitCode == 128 + SIGINT ||
              end.signal != 0)
      << end.Describe();
  EXPECT_GT(sent, 1) << "the signals did not follow one another";
  TilePixels saved;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), saved));
  EXPECT_TRUE(SameTile(mirrored, saved));
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().find(".kro-"), std::string::npos) << "left behind: " << entry.path();
  }
}

TEST(WindowSignals, SnappoEndsAsOnEscShowAndSlideshowAsOnAKey) {
  ASSERT_TRUE(ToolsThere()) << "xdotool, import or Xvfb is missing (packages xdotool, imagemagick, xvfb)";
  ScratchDir scratch;
  WindowRun run;
  ASSERT_FALSE(run.x.display.empty()) << "Xvfb could not be started";
  const ScreenPicture picture = MakeLandscape();
  ASSERT_EQ("", WriteGif87a("LAKE.GIF", picture));

  RunningProcess snappo = run.Start({ProgramPath("snappo")}, "LAKE.GIF\n");
  WindowPlace w = FindKroWindow(run.x, "SNAPPO \u2014 LAKE.GIF", WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no SNAPPO window; " << FinishProcess(snappo).Describe();
  ASSERT_TRUE(WaitForWindowScreen(run.x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return s[size_t(349) * ShotWidth + 639] == picture.At(639, 349);  // the decode's last pixel
  }));
  w = FindKroWindow(run.x, "SNAPPO \u2014 LAKE.GIF", WindowSeconds);
  run.Xdo("mousemove " + RootPoint(w, 0, 0) + " key space");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WindowSeconds);
  while (ReadFileBytes("SNAPPO.DAT").size() != 11138u && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ReadFileBytes("SNAPPO.DAT").size(), 11138u) << "no capture";
  ::kill(snappo.pid, SIGHUP);
  ProcessResult snappoEnd = FinishProcess(snappo);
  EXPECT_EQ(snappoEnd.exitCode, 128 + SIGHUP) << snappoEnd.Describe();
  EXPECT_NE(snappoEnd.err.find("11138\n"), std::string::npos) << "not ended as on Esc: " << snappoEnd.err;
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT").size(), 11138u);

  ASSERT_EQ(0, RunProcess({ProgramPath("picpak"), "ADD", "SNAPPO.DAT"}).exitCode);
  const Bytes library = ReadFileBytes("resource.002");
  RunningProcess show = run.Start({ProgramPath("picpak"), "SHOW", "SNAPPO"});
  w = FindKroWindow(run.x, "PICPAK SHOW \u2014 SNAPPO", WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no SHOW window; " << FinishProcess(show).Describe();
  ::kill(show.pid, SIGINT);
  ProcessResult showEnd = FinishProcess(show);
  EXPECT_EQ(showEnd.exitCode, 128 + SIGINT) << showEnd.Describe();

  RunningProcess slides = run.Start({ProgramPath("picpak"), "SLIDESHOW"});
  w = FindKroWindow(run.x, "PICPAK SLIDESHOW", WindowSeconds);
  ASSERT_FALSE(w.id.empty()) << "no SLIDESHOW window; " << FinishProcess(slides).Describe();
  ::kill(slides.pid, SIGTERM);
  ProcessResult slidesEnd = FinishProcess(slides);
  EXPECT_EQ(slidesEnd.exitCode, 128 + SIGTERM) << slidesEnd.Describe();
  EXPECT_EQ(ReadFileBytes("resource.002"), library);
}

TEST(WindowFailedSave, APictureGoneReadOnlyKeepsTheEditorUntilItCanBeSaved) {
  ASSERT_TRUE(ToolsThere()) << "xdotool, import or Xvfb is missing (packages xdotool, imagemagick, xvfb)";
  ScratchDir scratch;
  WindowRun run;
  ASSERT_FALSE(run.x.display.empty()) << "Xvfb could not be started";
  const TilePixels tile = TileFromPicture(MakeLandscape(), 200, 100);
  WriteFileBytes("TILE.DAT", EncodeBlock(tile));
  RunningProcess dabbler;
  WindowPlace w;
  const TilePixels mirrored = StartAndMirror(run, dabbler, w, tile);
  ASSERT_EQ(0, ::chmod("TILE.DAT", 0444));
  run.Xdo("mousemove " + RootPoint(w, 600, 200) + " key q");
  ASSERT_TRUE(WaitForText(dabbler.err, "Picture not saved to TILE.DAT: file access denied (error 5)"))
      << FinishProcess(dabbler).Describe();
  EXPECT_TRUE(StillRunning(dabbler)) << "the editor must stay";
  EXPECT_TRUE(WaitForWindowScreen(run.x, w, WindowSeconds, [&](const std::vector<uint8_t>& s) {
    return LifeSizeCopyShows(s, mirrored);
  })) << "the edit is still on the screen";
  TilePixels onDisk;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), onDisk));
  EXPECT_TRUE(SameTile(tile, onDisk)) << "the old picture is as it was";
  ASSERT_EQ(0, ::chmod("TILE.DAT", 0644));
  run.Xdo("mousemove " + RootPoint(w, 600, 200) + " key q");
  ProcessResult end = FinishProcess(dabbler);
  EXPECT_EQ(end.exitCode, 0) << end.Describe();
  TilePixels saved;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), saved));
  EXPECT_TRUE(SameTile(mirrored, saved));
}

// DABBLER started from a terminal (a pty it has as its controlling terminal) that is then
// closed: the kernel's hangup sends SIGHUP, and the unsaved edit is saved.
TEST(WindowSignals, ClosingTheTerminalSavesDabblersUnsavedEdit) {
  ASSERT_TRUE(ToolsThere()) << "xdotool, import or Xvfb is missing (packages xdotool, imagemagick, xvfb)";
  ScratchDir scratch;
  WindowRun run;
  ASSERT_FALSE(run.x.display.empty()) << "Xvfb could not be started";
  const TilePixels tile = TileFromPicture(MakeLandscape(), 20, 200);
  WriteFileBytes("TILE.DAT", EncodeBlock(tile));
  int terminal = -1;
  const std::string program = ProgramPath("dabbler");
  const EnvironmentList environment = run.Environment();
  const pid_t dabbler = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (dabbler == 0) {
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), "TILE.DAT", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(dabbler, 0);
  WindowPlace w;
  const TilePixels mirrored = ShowAndMirror(run, w, tile);
  ::close(terminal);  // the terminal window closed
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ProgramSeconds);
  while (::waitpid(dabbler, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    ::kill(dabbler, SIGKILL);
    ::waitpid(dabbler, &status, 0);
    FAIL() << "DABBLER did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  TilePixels saved;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("TILE.DAT"), saved));
  EXPECT_TRUE(SameTile(mirrored, saved));
}

}  // namespace
