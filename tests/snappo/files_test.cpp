// SNAPPO's files are written whole: with any one disk operation of a session failing,
// SNAPPO.DAT is the old capture or a whole new one, PAL.TXT the old list or the whole new
// one, and nothing half-made is left beside them.
#include <gtest/gtest.h>

#include <filesystem>

#include "snappo/snappo.h"
#include "tests/snappo/gif_fixture.h"

namespace {

namespace fs = std::filesystem;

ProgramRun Session(PcOptions options) {
  WriteFileText("input.txt", "type pic.gif\nkey enter\nmouse 3 4\nkey space\nmouse 9 2\nkey space\nkey esc\n");
  options.video = "headless";
  options.inputScript = "input.txt";
  return RunCaptured(SnappoRun, {"snappo"}, options);
}

std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SnappoFiles, ACaptureAndTheColourListAreTheOldOnesOrWholeNewOnes) {
  ScratchDir dir;
  const Bytes gif = EncodeGif(NoisePicture(40, 30, 9, 3));
  WriteFileBytes("pic.gif", gif);
  ASSERT_EQ(Session({}).exitCode, 0);
  const Bytes newCapture = ReadFileBytes("SNAPPO.DAT"), newList = ReadFileBytes("PAL.TXT");
  ASSERT_EQ(newCapture.size(), 11138u);
  const Bytes oldCapture(11138, 0x5A), oldList = {'o', 'l', 'd', '\r', '\n'};
  // Failed reads of the picture go unreported, so a run may end well with its fault
  // passed by: every operation up to past the session's last is tried.
  constexpr int OperationsTried = 60;
  int failures = 0;
  for (int fail = 1; fail <= OperationsTried; ++fail) {
    WriteFileBytes("SNAPPO.DAT", oldCapture);
    WriteFileBytes("PAL.TXT", oldList);
    PcOptions options;
    options.failDiskOp = fail;
    options.failDiskError = ErrShortWrite;
    ProgramRun run = Session(options);
    SCOPED_TRACE("failing operation " + std::to_string(fail) + ": " + run.err);
    const Bytes capture = ReadFileBytes("SNAPPO.DAT"), list = ReadFileBytes("PAL.TXT");
    EXPECT_EQ(capture.size(), 11138u);
    EXPECT_TRUE(capture == oldCapture || capture == newCapture ||
                (capture.size() == 11138 && capture[0] == 180 && capture[2] == 120));
    EXPECT_TRUE(list == oldList || list == newList) << list.size() << " bytes";
    EXPECT_EQ(Listing(), (std::vector<std::string>{"PAL.TXT", "SNAPPO.DAT", "input.txt", "pic.gif"}));
    failures += run.exitCode == ErrShortWrite;
    if (fail == OperationsTried) {
      EXPECT_EQ(run.exitCode, 0) << "the session has more operations than are tried";
      EXPECT_EQ(capture, newCapture);
    }
  }
  EXPECT_GE(failures, 6);  // each file's create, write and close at least
}

}  // namespace
