// DosTryClose: the close that reports instead of stopping. A created file that cannot be
// put in place leaves the old file as it was, the handle is free either way, and the
// program goes on; a file opened in place closes as DosClose does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/services.h"
#include "tests/support/scratch.h"

namespace {

TEST(DosTryClose, ACreatedFileThatCannotBePutInPlaceLeavesTheOldOneAndTheProgramGoesOn) {
  struct Case {
    const char* what;
    int failDiskOp;  // 0: the file made read-only before the close instead
    int expected;
  };
  const Case cases[] = {{"full disk", 3, ErrShortWrite}, {"gone read-only", 0, ErrAccessDenied}};
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileText("PIC.DAT", "old");
    PcOptions options;
    options.failDiskOp = c.failDiskOp;  // create, write, close
    options.failDiskError = ErrShortWrite;
    int closed = -1;
    bool handleFree = false;
    ProgramRun run = RunDos(
        [&](Pc& pc) {
          DosFile file;
          ASSERT_EQ(DosTryCreate(pc, "PIC.DAT", file), DosOk);
          DosBlockWrite(pc, file, "new", 3);
          if (c.failDiskOp == 0) ::chmod("PIC.DAT", 0444);
          closed = DosTryClose(pc, file);
          handleFree = file.handle == -1;
          // Another try, once the cause is gone, writes the file.
          ::chmod("PIC.DAT", 0644);
          ASSERT_EQ(DosTryCreate(pc, "PIC.DAT", file), DosOk);
          DosBlockWrite(pc, file, "two", 3);
          EXPECT_EQ(DosTryClose(pc, file), DosOk);
        },
        options);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(closed, c.expected) << c.what;
    EXPECT_TRUE(handleFree) << c.what;
    EXPECT_EQ(ReadFileBytes("PIC.DAT"), (Bytes{'t', 'w', 'o'})) << c.what;
  }
}

TEST(DosTryClose, AFileNotOpenIsReportedAndAnOpenOneCloses) {
  ScratchDir dir;
  WriteFileText("IN.DAT", "abc");
  ProgramRun run = RunDos([](Pc& pc) {
    DosFile none;
    EXPECT_EQ(DosTryClose(pc, none), ErrFileNotOpen);
    DosFile file;
    ASSERT_EQ(DosTryOpen(pc, "IN.DAT", FileAccess::Read, file), DosOk);
    EXPECT_EQ(DosTryClose(pc, file), DosOk);
    EXPECT_EQ(DosTryClose(pc, file), ErrFileNotOpen);
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
