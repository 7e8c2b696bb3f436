// PICPAK's files as the user has them: a change keeps the library what it was (mode,
// links), names beside it are never written through, EXTRACT's file and the bitmaps are
// written whole, and an entry name never chooses where EXTRACT writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/picpak/library_fixture.h"
#include "tests/picpak/viewing_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<FixtureSlot> ThreeTiles() {
  return {Stored("T1", PictureTile(1)), Stored("T2", PictureTile(2)), Stored("T3", PictureTile(3))};
}

// The library expected after T2 is deleted: T3 moves up behind T1, byte for byte as if T2 had
// never been stored.
Bytes WithoutT2() { return LibraryFile({Stored("T1", PictureTile(1)), Stored("T3", PictureTile(3))}); }

// Gives the names themselves, with links not followed, in byte order: "T2.OUT" comes before
// "resource.002".
std::vector<std::string> Listing(const std::string& directory = ".") {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PicpakFiles, LinksAtTheOldTemporaryNamesAreNeverWrittenThrough) {
  ScratchDir dir;
  // Working one level down puts the victim outside the library's directory but still inside the
  // scratch directory.
  fs::create_directories("work");
  fs::current_path("work");
  WriteFileText("../victim.txt", "victim");
  WriteFileBytes("resource.002", LibraryFile(ThreeTiles()));
  // A relative link is resolved from the directory that holds it, so both links reach the victim
  // one level up.
  fs::create_symlink("../victim.txt", "resource.$$$");
  fs::create_symlink("../victim.txt", "resource.bk$");
  ProgramRun run = Picpak({"DEL", "T2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("../victim.txt"), (Bytes{'v', 'i', 'c', 't', 'i', 'm'}));
  // If one of the planted links had been renamed into place, the library would now be a link to
  // the victim.
  EXPECT_FALSE(fs::is_symlink("resource.002"));
  EXPECT_EQ(ReadFileBytes("resource.002"), WithoutT2());
  EXPECT_EQ(ReadFileBytes("resource.bak"), LibraryFile(ThreeTiles()));
  // The links must also survive as they were, neither replaced nor removed.
  EXPECT_TRUE(fs::is_symlink("resource.$$$") && fs::is_symlink("resource.bk$"));
  fs::current_path(dir.path);
}

TEST(PicpakFiles, AChangeKeepsTheLibrarysModeGroupAndLink) {
  ScratchDir dir;
  fs::create_directories("game");
  WriteFileBytes("game/RESOURCE.002", LibraryFile(ThreeTiles()));
  // The group differs from the superuser's own, so a replacement file that was not given the old
  // group would be noticed.
  ASSERT_EQ(::chown("game/RESOURCE.002", 0, 65534), 0) << "the test runs as the superuser";
  ASSERT_EQ(::chmod("game/RESOURCE.002", 0660), 0);
  WriteFileText("resource.bak", "old backup");
  // The backup starts with a narrower mode than the library's 0660, which shows below that an
  // existing backup keeps its own mode.
  ASSERT_EQ(::chmod("resource.bak", 0600), 0);
  // The program opens the link, but the change must reach the file behind it and leave the link in
  // place.
  fs::create_symlink("game/RESOURCE.002", "resource.002");
  ProgramRun run = Picpak({"DEL", "t2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink("resource.002"));
  EXPECT_EQ(ReadFileBytes("game/RESOURCE.002"), WithoutT2());
  struct stat info;
  ASSERT_EQ(::stat("game/RESOURCE.002", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, 65534u);
  ASSERT_EQ(::stat("resource.bak", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileBytes("resource.bak"), LibraryFile(ThreeTiles()));
  // The two listings show that no temporary file is left in either directory, and that the backup
  // stands beside the link, not beside the file it points to.
  EXPECT_EQ(Listing("game"), (std::vector<std::string>{"RESOURCE.002"}));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"game", "resource.002", "resource.bak"}));
}

// Fails the first disk operation, then the second, and so on, each in a fresh directory, until a
// run succeeds. After each run T2.OUT must hold either the old three bytes or the complete tile.
TEST(PicpakFiles, ExtractsFileIsTheOldOneOrTheNewOneWhole) {
  const Bytes old = {'o', 'l', 'd'};
  for (int fail = 1;; ++fail) {
    ScratchDir dir;
    WriteFileBytes("resource.002", LibraryFile(ThreeTiles()));
    WriteFileBytes("T2.OUT", old);
    PcOptions options;
    options.failDiskOp = fail;
    options.failDiskError = ErrShortWrite;
    ProgramRun run = Picpak({"EXTRACT", "t2"}, options);
    SCOPED_TRACE("failing operation " + std::to_string(fail));
    // Checked for failed runs too, so a half-written temporary file may not stay behind.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"T2.OUT", "resource.002"}));
    if (run.exitCode == 0) {
      EXPECT_EQ(ReadFileBytes("T2.OUT"), PictureTile(2));
      break;
    }
    // The index written back at the end may fail after the file is complete.
    const Bytes left = ReadFileBytes("T2.OUT");
    EXPECT_TRUE(left == old || left == PictureTile(2)) << left.size() << " bytes";
    // Keeps the test from looping forever if no run ever succeeds.
    ASSERT_LT(fail, 40);
  }
}

TEST(PicpakFiles, ExtractRefusesAnEntryNameThatHoldsAPath) {
  ScratchDir dir;
  fs::create_directories("work/sub");
  // From here "../EVIL" would land in the scratch directory itself, where the listing of ".."
  // below would show it.
  fs::current_path("work");
  std::vector<FixtureSlot> slots = {Stored("OK", PictureTile(1)), Stored("../EVIL", PictureTile(2)),
                                    Stored("/TMP/EV", PictureTile(3)), Stored("SUB\\X", PictureTile(4)),
                                    Stored("C:X", PictureTile(5))};
  WriteFileBytes("resource.002", LibraryFile(slots));
  // Slots count from 1 and the vector from 0. Slot 1 holds the good name and is tried last.
  for (int slot = 2; slot <= 5; ++slot) {
    std::string name = slots[size_t(slot - 1)].Name;
    // The name is typed in small letters, so the refusal must come from the stored entry that it
    // matches regardless of case.
    for (char& c : name) c = char(std::tolower(c));
    ProgramRun run = Picpak({"EXTRACT", name});
    // A refused name is reported in the output but does not make the run fail.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string(BannerLines) + "Slot " + std::to_string(slot) +
                           ": its name cannot be a file name; nothing extracted.\r\n");
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"resource.002", "sub"}));
  EXPECT_TRUE(fs::is_empty("sub"));
  EXPECT_EQ(Listing(".."), (std::vector<std::string>{"work"}));
  EXPECT_FALSE(FileExistsOnHost("/TMP/EV.OUT"));
  EXPECT_EQ(Picpak({"EXTRACT", "ok"}).out, std::string(BannerLines) + "Extracted to OK.OUT\r\n");
  EXPECT_EQ(ReadFileBytes("OK.OUT"), PictureTile(1));
  fs::current_path(dir.path);
}

TEST(PicpakFiles, TheBitmapIsTheOldOneOrTheNewOneWhole) {
  ScratchDir dir;
  const std::string bmp = dir.path + "/d/forge/oakgate/bmps/T1.BMP";
  fs::create_directories(dir.path + "/d/forge/oakgate/bmps");
  ::setenv("KRO_DRIVE_D", (dir.path + "/d").c_str(), 1);
  WriteFileBytes("resource.002", TileLibrary(Used(1)));
  ASSERT_EQ(Headless({"TOBMP"}, "").exitCode, 0);
  // The complete bitmap is taken from an undisturbed run, so this test compares against the
  // program's own output and not against a layout of its own.
  const Bytes fresh = ReadFileBytes(bmp);
  const Bytes old = {'B', 'M'};
  // The failures the program tests itself (the display driver's file) go by without a
  // stop, so every operation up to past the bitmap's last row is tried.
  constexpr int OperationsTried = 150;  // a tile's bitmap is 125 writes and a few more
  int stopped = 0;
  for (int fail = 1; fail <= OperationsTried; ++fail) {
    WriteFileBytes(bmp, old);
    WriteFileText("script.txt", "");
    PcOptions options;
    options.video = "headless";
    options.inputScript = "script.txt";
    options.failDiskOp = fail;
    options.failDiskError = ErrShortWrite;
    ProgramRun run = Picpak({"TOBMP"}, options);
    const Bytes got = ReadFileBytes(bmp);
    EXPECT_TRUE(got == old || got == fresh) << "failing operation " << fail << ": " << got.size() << " bytes";
    EXPECT_EQ(Listing(dir.path + "/d/forge/oakgate/bmps"), (std::vector<std::string>{"T1.BMP"}));
    // Adds 1 for each run that ended with an error.
    stopped += run.exitCode != 0;
    // By the last number tried the bitmap must be complete; otherwise the loop would have ended
    // before reaching the later operations.
    if (fail == OperationsTried) {
      EXPECT_EQ(got, fresh) << "the run has more operations than are tried";
    }
  }
  // Guards against a loop that passes because the failures never struck: more runs must have
  // stopped than a bitmap has writes.
  EXPECT_GT(stopped, 125);
  ::unsetenv("KRO_DRIVE_D");
}

TEST(PicpakFiles, ARunThatFailsLeavesTheLibraryAsItWas) {
  const Bytes start = LibraryFile(ThreeTiles());
  // DEL makes the library shorter and ADD makes it longer; both must leave it untouched when they
  // fail.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"DEL", "T2"}, {"ADD", "new.dat"}}) {
    for (int fail = 1;; ++fail) {
      ScratchDir dir;
      WriteFileBytes("resource.002", start);
      WriteFileBytes("new.dat", PictureTile(9));
      PcOptions options;
      options.failDiskOp = fail;
      ProgramRun run = Picpak(words, options);
      SCOPED_TRACE(words[0] + ", failing operation " + std::to_string(fail));
      const Bytes library = ReadFileBytes("resource.002");
      // Success alone does not end the loop, since a run can exit with 0 and leave the library
      // unchanged; the library must also have changed.
      if (run.exitCode == 0 && library != start) break;  // past the last operation
      if (run.exitCode != 0) {
        EXPECT_EQ(library, start);
      }
      ASSERT_LT(fail, 100);
    }
  }
}

// No backup exists beforehand, so its mode and group can only come from the library; 0600, for
// example, must not turn into a backup that others can read.
TEST(PicpakFiles, ANewBackupIsAsPrivateAsTheLibrary) {
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
    ScratchDir dir;
    WriteFileBytes("resource.002", LibraryFile(ThreeTiles()));
    ASSERT_EQ(::chown("resource.002", 0, 65534), 0) << "the test runs as the superuser";
    ASSERT_EQ(::chmod("resource.002", mode), 0);
    ProgramRun run = Picpak({"DEL", "T1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat info;
    ASSERT_EQ(::stat("resource.bak", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(ReadFileBytes("resource.bak"), LibraryFile(ThreeTiles()));
  }
}

}  // namespace
