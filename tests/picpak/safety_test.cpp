// "resource.002" is a complete library at every moment: the old one or the new one. Each
// case makes the disk layer fail at its first, second, third ... operation in turn and
// checks what a failure at that point leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "picpak/library.h"
#include "tests/picpak/library_fixture.h"

namespace {

struct Scenario {
  const char* what;
  std::vector<std::string> words;
  bool replaces;  // the run rebuilds the library and so refreshes the backup
};

struct Outcome {
  Bytes library, backup;
  std::string out;
};

TEST(Safety, AFailureAtAnyDiskOperationLeavesTheOldOrTheNewLibrary) {
  std::vector<FixtureSlot> slots;
  for (int i = 1; i <= 5; ++i) slots.push_back(Stored("T" + std::to_string(i), PictureTile(uint32_t(i))));
  const Bytes start = LibraryFile(slots);
  const Bytes oldBackup = Bytes(11, 1);
  const Scenario scenarios[] = {
      {"DEL", {"DEL", "T2"}, true},
      {"ADD replacing", {"ADD", "t3.dat"}, true},
      {"ADD new", {"ADD", "new.dat"}, false},
      {"EXTRACT", {"EXTRACT", "T4"}, false},
      {"LIST", {"LIST"}, false},
  };
  for (const Scenario& sc : scenarios) {
    // The run without a fault gives the new library.
    Outcome clean;
    int operations = 0;
    {
      ScratchDir dir;
      WriteFileBytes("resource.002", start);
      WriteFileBytes("resource.bak", oldBackup);
      WriteFileBytes("t3.dat", PictureTile(300));
      WriteFileBytes("new.dat", PictureTile(301));
      ProgramRun run = Picpak(sc.words);
      ASSERT_EQ(run.exitCode, 0) << sc.what;
      clean = {ReadFileBytes("resource.002"), ReadFileBytes("resource.bak"), run.out};
      ASSERT_EQ(clean.backup, sc.replaces ? start : oldBackup) << sc.what;
    }
    for (int fail = 1;; ++fail) {
      ScratchDir dir;
      WriteFileBytes("resource.002", start);
      WriteFileBytes("resource.bak", oldBackup);
      WriteFileBytes("t3.dat", PictureTile(300));
      WriteFileBytes("new.dat", PictureTile(301));
      PcOptions options;
      options.failDiskOp = fail;
      options.failDiskError = fail % 2 ? ErrAccessDenied : ErrShortWrite;
      ProgramRun run = Picpak(sc.words, options);
      Bytes library = ReadFileBytes("resource.002");
      Bytes backup = ReadFileBytes("resource.bak");
      SCOPED_TRACE(std::string(sc.what) + ", failing operation " + std::to_string(fail) + ": " + run.err);
      EXPECT_TRUE(library == start || library == clean.library);
      EXPECT_TRUE(backup == oldBackup || backup == start);
      if (library == clean.library && sc.replaces) {
        EXPECT_EQ(backup, start);
      }
      // Nothing half-built is left beside the library.
      EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
      EXPECT_FALSE(FileExistsOnHost("resource.bk$"));
      if (run.exitCode == 0 && run.out == clean.out) {
        // Past the last operation: the run went through untouched.
        EXPECT_EQ(library, clean.library);
        operations = fail - 1;
        break;
      }
      // Only the opening of ADD's picture file is tested by the program itself.
      if (run.exitCode == 0) {
        EXPECT_TRUE(library == start);
        EXPECT_NE(run.out.find(" not found.\r\n\a\a"), std::string::npos) << run.out;
      } else {
        EXPECT_EQ(run.exitCode, options.failDiskError);
      }
      ASSERT_LT(fail, 400) << "the run never ends";
    }
    EXPECT_GT(operations, 3) << sc.what;
  }
}

TEST(Safety, AFailureWhileCreatingANewLibraryLeavesNoPartOfOne) {
  for (int fail = 1;; ++fail) {
    ScratchDir dir;
    PcOptions options;
    options.failDiskOp = fail;
    ProgramRun run = Picpak({"LIST"}, options);
    SCOPED_TRACE("failing operation " + std::to_string(fail));
    Bytes library = ReadFileBytes("resource.002");
    EXPECT_TRUE(library.empty() || library == Bytes(2850, 0));
    EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
    if (run.exitCode == 0) break;
    ASSERT_LT(fail, 100);
  }
}

// The library's course: a file in the making is only ever begun from the library as found,
// and only ever ends by going back to it; one in the making never turns into another.
TEST(LibraryStage, AFileInTheMakingIsBegunFromOpenAndEndsThere) {
  using S = LibraryStage;
  const S stages[] = {S::Open, S::Creating, S::Rebuilding, S::RebuildingWithBackup};
  const std::pair<S, S> allowed[] = {
      {S::Open, S::Creating}, {S::Open, S::Rebuilding}, {S::Open, S::RebuildingWithBackup},
      {S::Creating, S::Open}, {S::Rebuilding, S::Open}, {S::RebuildingWithBackup, S::Open},
  };
  for (S from : stages) {
    for (S to : stages) {
      bool expected = std::find(std::begin(allowed), std::end(allowed), std::make_pair(from, to)) != std::end(allowed);
      EXPECT_EQ(StageChangeAllowed(from, to), expected) << int(from) << " -> " << int(to);
    }
  }
}

TEST(LibraryStageDeathTest, AChangeTheCourseDoesNotAllowEndsTheProgram) {
  PicpakState s{};
  SetLibraryStage(s, LibraryStage::Rebuilding);
  EXPECT_EQ(s.stage, LibraryStage::Rebuilding);
  EXPECT_DEATH(SetLibraryStage(s, LibraryStage::RebuildingWithBackup), "");
  EXPECT_DEATH(SetLibraryStage(s, LibraryStage::Creating), "");
}

}  // namespace
