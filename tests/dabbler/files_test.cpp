// DABBLER's picture file as the user has it: only a missing file is a new picture, a save
// is written whole and keeps the file what it was (mode, links), and no name beside the
// picture, of the user's or a link, is written through or used up.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/dabbler/dabbler_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

Bytes Mirrored() {
  return MakeBlock(181, 121, [](int x, int y) { return TilePattern(180 - x, y); });
}

// The directory's files but the input script of the run.
std::vector<std::string> Listing(const std::string& directory = ".") {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename() != "dabbler-script.txt") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DabblerFiles, OnlyAMissingFileIsANewPictureAnyOtherOpenFailureStops) {
  struct Case {
    int error;
    const char* line;
  };
  const Case cases[] = {{ErrAccessDenied, "Runtime error 5: file access denied (TILE.DAT)\n"},
                        {ErrTooManyOpenFiles, "Runtime error 4: too many open files (TILE.DAT)\n"},
                        {ErrShortRead, "Runtime error 100: disk read error (TILE.DAT)\n"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes("TILE.DAT", StandardTile());
    PcOptions options;
    options.failDiskOp = 1;  // the open of the picture
    options.failDiskError = c.error;
    ProgramRun run = RunDabbler({"TILE.DAT"}, {"key q"}, options);
    EXPECT_EQ(run.exitCode, c.error);
    EXPECT_EQ(run.err, std::string("0\n") + c.line);
    EXPECT_EQ(ReadFileBytes("TILE.DAT"), StandardTile()) << "error " << c.error;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"TILE.DAT"}));
  }
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"key q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("NEW.DAT"), MakeBlock(61, 41, Black));
}

TEST(DabblerFiles, NamesBesideThePictureAreNeitherWrittenThroughNorUsedUp) {
  ScratchDir dir;
  fs::create_directories("work");
  WriteFileText("victim.txt", "someone else's");
  WriteFileBytes("work/TILE.DAT", StandardTile());
  fs::create_symlink("../victim.txt", "work/TILE.DAT.$$$");
  WriteFileBytes("work/OWN.DAT", StandardTile());
  WriteFileText("work/OWN.DAT.$$$", "the user's own file");
  ::chmod("work/OWN.DAT.$$$", 0444);
  for (const char* name : {"work/TILE.DAT", "work/OWN.DAT"}) {
    ProgramRun run = RunDabbler({name}, {"key r", "key q"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(name), Mirrored()) << name;
  }
  EXPECT_EQ(ReadFileBytes("victim.txt"),
            (Bytes{'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's', 'e', '\'', 's'}));
  EXPECT_TRUE(fs::is_symlink("work/TILE.DAT.$$$"));
  EXPECT_FALSE(fs::is_symlink("work/TILE.DAT"));
  EXPECT_EQ(ReadFileBytes("work/OWN.DAT.$$$").size(), 19u);
}

TEST(DabblerFiles, APictureOfTheLongestNameSaves) {
  ScratchDir dir;
  for (size_t length : {251u, 252u, 255u}) {
    const std::string name = std::string(length - 4, 'S') + ".DAT";
    WriteFileBytes(name, StandardTile());
    ProgramRun run = RunDabbler({name}, {"key r", "key q"});
    EXPECT_EQ(run.exitCode, 0) << length << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(name), Mirrored()) << length;
    fs::remove(name);
  }
  EXPECT_TRUE(Listing().empty());
}

TEST(DabblerFiles, ASaveKeepsThePicturesModeAndLinks) {
  ScratchDir dir;
  fs::create_directories("art");
  WriteFileBytes("art/TILE.DAT", StandardTile());
  ::chmod("art/TILE.DAT", 0600);
  fs::create_symlink("art/TILE.DAT", "LINK.DAT");
  fs::create_hard_link("art/TILE.DAT", "art/SECOND.DAT");
  ProgramRun run = RunDabbler({"LINK.DAT"}, {"key r", "key q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink("LINK.DAT"));
  EXPECT_EQ(ReadFileBytes("art/TILE.DAT"), Mirrored());
  EXPECT_EQ(ReadFileBytes("art/SECOND.DAT"), Mirrored());
  struct stat info;
  ASSERT_EQ(::stat("art/TILE.DAT", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_nlink, 2u);
}

TEST(DabblerFiles, AWritablePictureInADirectoryWithoutRoomIsLeftWholeAndTheRunSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);  // for the input script
  fs::create_directories("art");                  // the superuser's: nobody may make files in it
  WriteFileBytes("art/TILE.DAT", StandardTile());
  ASSERT_EQ(::chown("art/TILE.DAT", Nobody, Nobody), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(99);
    ::_exit(RunDabbler({"art/TILE.DAT"}, {"key r", "key q", "key a"}).exitCode);  // Q fails, A leaves
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Written over in place, the picture could be left half old, half new: with no room
  // beside it for the journal that makes that whole, it is not written at all.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes("art/TILE.DAT"), StandardTile());
  EXPECT_EQ(Listing("art"), (std::vector<std::string>{"TILE.DAT"}));
}

}  // namespace
