// Close signals reaching the real programs, run as processes: SIGTERM, SIGHUP and SIGINT
// end SNAPPO as Esc does (every capture made is in SNAPPO.DAT) and PICPAK's SHOW and
// SLIDESHOW as a key does (the library as it was), with 128 + the signal's number as the
// exit code. Headless runs send the signal with the script's `signal` line at a known
// moment; SNAPPO's prompt, where it waits on the terminal for a typed line, gets it from
// outside (kill, or Ctrl-C on a real terminal), and must wake up for it and end without
// opening anything.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/e2e/picture_maker.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/support/scratch.h"

namespace {

constexpr double ProgramSeconds = 120;  // a sanitizer build decodes a picture in a few seconds
constexpr double PromptSeconds = 30;    // for SNAPPO to show its prompt
constexpr const char* GifName = "LAKE.GIF";
constexpr const char* Prompt = "Input Filename (.GIF File in 640x350x16 res): ";

struct SignalCase {
  const char* name;
  int number;
};
const SignalCase kSignals[] = {{"term", SIGTERM}, {"hup", SIGHUP}, {"int", SIGINT}};

// The test process may have been started ignoring some of the signals (a batch run in the
// background ignores SIGINT), and the programs inherit that: the usual dispositions first.
void DefaultSignals() {
  for (const SignalCase& c : kSignals) std::signal(c.number, SIG_DFL);
}

ProcessResult RunHeadless(const std::string& program, const std::vector<std::string>& words,
                          const std::string& script) {
  static int runs = 0;
  const std::string scriptName =
      std::filesystem::current_path().string() + "/" + program + "-" + std::to_string(++runs) + ".script";
  WriteFileText(scriptName, script);
  std::vector<std::string> argv{ProgramPath(program)};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProcess(argv, {{"KRO_VIDEO", "headless"}, {"KRO_INPUT", scriptName}}, "", ProgramSeconds);
}

// What has been written to a stream kept in a file so far.
std::string WrittenSoFar(int fd) {
  std::string text;
  char piece[4096];
  ssize_t got;
  while ((got = ::pread(fd, piece, sizeof piece, off_t(text.size()))) > 0) text.append(piece, size_t(got));
  return text;
}

TEST(SignalsHeadless, SnappoEndsAsOnEscWithEveryCaptureInItsFile) {
  DefaultSignals();
  ScratchDir scratch;
  ASSERT_EQ("", WriteGif87a(GifName, MakeLandscape()));
  const TilePixels expected = [] {
    TilePixels tile = TileFromPicture(MakeLandscape(), 0, 0);
    DrawBorder(tile, 9);
    return tile;
  }();
  for (const SignalCase& c : kSignals) {
    std::filesystem::remove("SNAPPO.DAT");
    ProcessResult run = RunHeadless("snappo", {},
                                    std::string("type ") + GifName + "\nkey enter\nmouse 0 0\nkey space\nsignal " +
                                        c.name + "\nkey 6\nkey space\n");
    EXPECT_EQ(run.exitCode, 128 + c.number) << c.name << ": " << run.Describe();
    EXPECT_EQ(run.err.substr(run.err.size() - 6), "11138\n") << c.name << ": as after Esc";
    TilePixels saved;
    ASSERT_TRUE(DecodeBlock(ReadFileBytes("SNAPPO.DAT"), saved)) << c.name;
    EXPECT_TRUE(SameTile(expected, saved)) << c.name << ": the capture before the signal, and only it";
  }
}

TEST(SignalsHeadless, SnappoStopsDecodingAsOnEsc) {
  DefaultSignals();
  ScratchDir scratch;
  ASSERT_EQ("", WriteGif87a(GifName, MakeLandscape()));
  // `now`: handed over at the decode's first look at the keyboard.
  ProcessResult run = RunHeadless("snappo", {}, std::string("type ") + GifName + "\nkey enter\nnow signal term\n");
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.Describe();
  EXPECT_EQ(run.err.find("11138"), std::string::npos) << "the capture loop never started";
  EXPECT_FALSE(FileExistsOnHost("SNAPPO.DAT"));
}

TEST(SignalsHeadless, SnappoAtItsPromptEndsWithoutOpeningAnything) {
  DefaultSignals();
  ScratchDir scratch;
  ASSERT_EQ("", WriteGif87a(GifName, MakeLandscape()));
  // Half a name typed: it must not be taken as the file to open (empty is standard input).
  ProcessResult run = RunHeadless("snappo", {}, "type LAKE\nsignal int\ntype .GIF\nkey enter\n");
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.Describe();
  EXPECT_EQ(run.err.substr(run.err.size() - std::string(Prompt).size() - 1), std::string(Prompt) + "\n");
  EXPECT_FALSE(FileExistsOnHost("PAL.TXT"));
}

TEST(SignalsOnTheTerminal, SnappoWaitingForItsTypedLineWakesForEachSignal) {
  DefaultSignals();
  ScratchDir scratch;
  ASSERT_EQ(0, ::mkfifo("typing", 0600));
  for (const SignalCase& c : kSignals) {
    // Standard input a pipe that stays open and never brings a byte, as a terminal where
    // nobody types: `<>` opens it without waiting for a writer.
    RunningProcess snappo =
        StartProcess({"/bin/sh", "-c", "exec \"$0\" <>typing", ProgramPath("snappo")}, {}, "", ProgramSeconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PromptSeconds);
    while (WrittenSoFar(snappo.err).find(Prompt) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the wait
    ::kill(snappo.pid, c.number);
    ProcessResult end = FinishProcess(snappo);
    EXPECT_EQ(end.exitCode, 128 + c.number) << c.name << ": " << end.Describe();
    EXPECT_FALSE(end.timedOut) << c.name;
    EXPECT_FALSE(FileExistsOnHost("PAL.TXT")) << c.name;
  }
}

// Ctrl-C typed on a real terminal (a pty) while SNAPPO waits at its prompt with half a
// name typed: the terminal sends SIGINT, SNAPPO ends there and its prompt line is ended, so
// the shell's next prompt starts on a line of its own.
TEST(SignalsOnTheTerminal, CtrlCAtSnapposPromptEndsItThere) {
  DefaultSignals();
  ScratchDir scratch;
  ASSERT_EQ("", WriteGif87a(GifName, MakeLandscape()));
  int terminal = -1;
  const std::string program = ProgramPath("snappo");
  const pid_t snappo = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (snappo == 0) {
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(snappo, 0);
  // Everything the terminal shows, until SNAPPO has gone and the terminal with it.
  std::string shown;
  auto readUntil = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(PromptSeconds);
    while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{terminal, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char piece[512];
      const ssize_t got = ::read(terminal, piece, sizeof piece);
      if (got <= 0) return;  // the terminal's other side has closed
      shown.append(piece, size_t(got));
    }
  };
  readUntil(Prompt);
  ASSERT_NE(shown.find(Prompt), std::string::npos) << shown;
  ASSERT_EQ(3, ::write(terminal, "LAK", 3));
  readUntil(std::string(Prompt) + "LAK");
  ASSERT_EQ(1, ::write(terminal, "\x03", 1));  // Ctrl-C
  readUntil("\xff");                           // everything, to the end
  int status = 0;
  ASSERT_EQ(::waitpid(snappo, &status, 0), snappo);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  const std::string afterPrompt = shown.substr(shown.find(Prompt) + std::string(Prompt).size());
  EXPECT_EQ(afterPrompt, "LAK^C\r\n") << "the terminal's echo, then the line ended";
  EXPECT_FALSE(FileExistsOnHost("PAL.TXT"));
}

TEST(SignalsHeadless, ShowAndSlideshowEndAsOnAKeyAndLeaveTheLibraryAsItWas) {
  DefaultSignals();
  ScratchDir scratch;
  const ScreenPicture picture = MakeLandscape();
  for (int i = 0; i < 7; ++i) {
    const std::string file = "T" + std::to_string(i) + ".DAT";
    WriteFileBytes(file, EncodeBlock(TileFromPicture(picture, 60 * i, 20 * i)));
    ASSERT_EQ(0, RunProcess({ProgramPath("picpak"), "ADD", file}).exitCode);
  }
  const Bytes library = ReadFileBytes("resource.002");
  for (const SignalCase& c : kSignals) {
    ProcessResult show = RunHeadless("picpak", {"SHOW", "T3"}, std::string("signal ") + c.name + "\n");
    EXPECT_EQ(show.exitCode, 128 + c.number) << "SHOW, " << c.name << ": " << show.Describe();
    // Seven tiles make two pages: the signal on the first one ends the show.
    ProcessResult slides = RunHeadless("picpak", {"SLIDESHOW"}, std::string("signal ") + c.name + "\n");
    EXPECT_EQ(slides.exitCode, 128 + c.number) << "SLIDESHOW, " << c.name << ": " << slides.Describe();
    EXPECT_EQ(ReadFileBytes("resource.002"), library) << c.name;
  }
}

}  // namespace
