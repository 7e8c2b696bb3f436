// A save that fails keeps the work: DABBLER says why in one line, stays in the editor with
// every edit as it was, and Q tries again (a full disk made room on) or A leaves. Where no
// one is left to choose, or what went out cannot be taken back, the failure still stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/dabbler/dabbler_fixture.h"

namespace {

// The run's disk operations: the picture's open, read and close, then the save's create,
// write and close, where a full disk shows (the new picture is put in place at its close).
constexpr int SaveCloseOperation = 6;

const char* const kFullDiskLine =
    "\aPicture not saved to TILE.DAT: disk write error (error 101); Q tries again, A quits without saving\n";

TEST(DabblerFailedSave, AFullDiskKeepsEditingAndTheNextQSavesEveryEdit) {
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  PcOptions options;
  options.failDiskOp = SaveCloseOperation;
  options.failDiskError = ErrShortWrite;
  // Mirrored before the failed Q, shifted down after it: both edits must be in the file.
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "key q", "key !", "key q"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, std::string("0\n") + kFullDiskLine);
  Bytes expected = MakeBlock(181, 121, [](int x, int y) { return TilePattern(180 - x, y == 0 ? 0 : y - 1); });
  EXPECT_EQ(FirstDifference(expected, ReadFileBytes("TILE.DAT")), "");
}

TEST(DabblerFailedSave, TheEditorShowsThePictureAsItWasBeforeTheFailedSave) {
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  PcOptions options;
  options.failDiskOp = SaveCloseOperation;
  options.failDiskError = ErrShortWrite;
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "shot before.png", "key q", "shot after.png", "key a"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("before.png"), ReadFileBytes("after.png"));
  EXPECT_EQ(ReadFileBytes("TILE.DAT"), StandardTile());  // A after the failure: nothing written
}

TEST(DabblerFailedSave, EveryFailedTryIsReportedAndTheFileStaysWhole) {
  ScratchDir dir;
  WriteFileBytes("TILE.DAT", StandardTile());
  ::chmod("TILE.DAT", 0444);
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "key q", "key q", "key a"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string line =
      "\aPicture not saved to TILE.DAT: file access denied (error 5); Q tries again, A quits without saving\n";
  EXPECT_EQ(run.err, "0\n" + line + line);
  EXPECT_EQ(ReadFileBytes("TILE.DAT"), StandardTile());
}

TEST(DabblerFailedSave, OnStandardOutputAFailedSaveStillStops) {
  ScratchDir dir;
  PcOptions options;
  options.failDiskOp = SaveCloseOperation;  // the same steps, on the standard streams
  options.failDiskError = ErrShortWrite;
  Bytes tile = StandardTile();
  ProgramRun run = RunDabbler({}, {"key r", "key q", "key a"}, options, std::string(tile.begin(), tile.end()));
  EXPECT_EQ(run.exitCode, ErrShortWrite);
  EXPECT_NE(run.err.find("Runtime error 101: disk write error\n"), std::string::npos) << run.err;
}

}  // namespace
