// Close signals in DABBLER, played by the headless script's `signal` line (the signal sent
// to the process itself, through the real handler): SIGTERM, SIGHUP and SIGINT end the
// editor as Q does, the unsaved edits written whole first, and the exit code tells which
// signal came. A signal the process was started ignoring (nohup) stays ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "tests/dabbler/dabbler_fixture.h"

namespace {

// The test process may have been started ignoring some of the signals (a batch run in the
// background ignores SIGINT): each test puts the usual disposition first.
struct DefaultSignals {
  DefaultSignals() {
    for (int s : {SIGTERM, SIGHUP, SIGINT}) std::signal(s, SIG_DFL);
  }
};

Bytes Mirrored() {
  return MakeBlock(181, 121, [](int x, int y) { return TilePattern(180 - x, y); });
}

struct SignalCase {
  const char* name;
  int exitCode;  // 128 + the signal's number, as a shell reports it
};
const SignalCase kSignals[] = {{"term", 128 + SIGTERM}, {"hup", 128 + SIGHUP}, {"int", 128 + SIGINT}};

TEST(DabblerSignals, EachCloseSignalSavesTheUnsavedEditsAsQDoes) {
  DefaultSignals defaults;
  for (const SignalCase& c : kSignals) {
    ScratchDir dir;
    WriteFileBytes("TILE.DAT", StandardTile());
    ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", std::string("signal ") + c.name});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "0\n") << c.name;
    EXPECT_EQ(FirstDifference(Mirrored(), ReadFileBytes("TILE.DAT")), "") << c.name;
  }
}

TEST(DabblerSignals, ASignalWhileASpriteNumberIsTypedEndsTheLineAndSaves) {
  DefaultSignals defaults;
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  WriteFileBytes("KRO.DAT", SpriteFile(2));
  // The line "1" is never ended: the signal ends it empty, so nothing is imported.
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "key l", "type 1", "signal int", "key enter"});
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
  EXPECT_EQ(FirstDifference(Mirrored(), ReadFileBytes("TILE.DAT")), "");
}

TEST(DabblerSignals, ASignalWhileTheRightButtonIsHeldSaves) {
  DefaultSignals defaults;
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  // The editor waits for the button's release and reads nothing else meanwhile.
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "press right", "signal term"});
  EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
  EXPECT_EQ(FirstDifference(Mirrored(), ReadFileBytes("TILE.DAT")), "");
}

TEST(DabblerSignals, WhenTheSaveAfterASignalFailsTheRunStopsWithTheError) {
  DefaultSignals defaults;
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  ::chmod("TILE.DAT", 0444);
  // Nobody is left to press Q again: the old file stays, the error is the exit code.
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "signal term", "key a"});
  EXPECT_EQ(run.exitCode, ErrAccessDenied);
  EXPECT_EQ(run.err, "0\nRuntime error 5: file access denied (TILE.DAT)\n");
  EXPECT_EQ(ReadFileBytes("TILE.DAT"), StandardTile());
}

TEST(DabblerSignals, ASignalIgnoredFromTheStartStaysIgnored) {
  DefaultSignals defaults;
  std::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "signal hup", "key a"});
  std::signal(SIGHUP, SIG_DFL);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("TILE.DAT"), StandardTile());  // A after the ignored signal
}

TEST(DabblerSignals, AnUnknownSignalNameIsABadScriptLine) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"signal kill"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("line 1: cannot read \"signal kill\""), std::string::npos) << run.err;
  EXPECT_FALSE(FileExistsOnHost("NEW.DAT"));
}

}  // namespace
