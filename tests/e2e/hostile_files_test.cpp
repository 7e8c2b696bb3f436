// PICPAK run as a user would on files laid out to hurt it: a backup that is a link to the
// library, FIFOs at the names it opens, a library of more than 4 GiB, and a disk with no
// room (no blocks, no inodes) while a library of another user is written over in place.
// Each run ends promptly, says why, and leaves the library as it was or as it should be.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/e2e/picture_maker.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr double ProgramSeconds = 20;  // every run here ends in well under a second, or hangs
constexpr int TileCount = 5;
constexpr int TileCorners[TileCount + 1][2] = {{0, 0}, {220, 121}, {400, 40}, {60, 200}, {459, 229}, {150, 10}};
constexpr const char* Nobody = "65534";

ProcessResult Picpak(const std::string& directory, const std::vector<std::string>& words, bool asNobody = false) {
  std::vector<std::string> argv;
  if (asNobody)
    argv = {"/usr/bin/setpriv", std::string("--reuid=") + Nobody, std::string("--regid=") + Nobody, "--clear-groups"};
  argv.push_back(ProgramPath("picpak"));
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProcess(argv, {}, "", ProgramSeconds, directory);
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const ScreenPicture picture = MakeLandscape();
    for (int i = 0; i <= TileCount; ++i) {
      tiles_.push_back(EncodeBlock(TileFromPicture(picture, TileCorners[i][0], TileCorners[i][1])));
    }
    fs::create_directories("base");
    for (int i = 0; i < TileCount; ++i) {
      const std::string name = "P" + std::to_string(i + 1) + ".DAT";
      WriteFileBytes("base/" + name, tiles_[size_t(i)]);
      ProcessResult add = Picpak("base", {"ADD", name});
      ASSERT_EQ(0, add.exitCode) << add.Describe();
      fs::remove("base/" + name);
    }
    library_ = ReadFileBytes("base/resource.002");
    ProcessResult del = Picpak("base", {"DEL", "P5"});
    ASSERT_EQ(0, del.exitCode) << del.Describe();
    withoutP5_ = ReadFileBytes("base/resource.002");
    fs::remove("base/resource.bak");
    WriteFileBytes("base/resource.002", library_);
  }

  // A fresh directory `name` holding the library and N.DAT, a new tile.
  std::string Fresh(const std::string& name) {
    fs::create_directories(name);
    WriteFileBytes(name + "/resource.002", library_);
    WriteFileBytes(name + "/N.DAT", tiles_[TileCount]);
    return name;
  }

  ScratchDir scratch_;
  std::vector<Bytes> tiles_;
  Bytes library_, withoutP5_;
};

TEST_F(HostileFiles, ABackupThatIsALinkIsReplacedByAFileOfItsOwn) {
  const std::string outside = scratch_.path + "/secret";
  WriteFileText(outside, "someone's file");
  const std::function<void(const std::string&)> plants[] = {
      [](const std::string& d) { fs::create_hard_link(d + "/resource.002", d + "/resource.bak"); },
      [](const std::string& d) { fs::create_symlink("resource.002", d + "/resource.bak"); },
      [outside](const std::string& d) { fs::create_symlink(outside, d + "/resource.bak"); },
  };
  int n = 0;
  for (const auto& plant : plants) {
    const std::string dir = Fresh("case" + std::to_string(n++));
    plant(dir);
    SCOPED_TRACE(dir);
    ProcessResult del = Picpak(dir, {"DEL", "P5"});
    ASSERT_EQ(0, del.exitCode) << del.Describe();
    EXPECT_EQ(withoutP5_, ReadFileBytes(dir + "/resource.002"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/resource.bak")));
    EXPECT_EQ(library_, ReadFileBytes(dir + "/resource.bak")) << "the undo holds the library as it was";
    EXPECT_EQ(1u, fs::hard_link_count(dir + "/resource.002"));
    const Bytes untouched = ReadFileBytes(outside);
    EXPECT_EQ("someone's file", std::string(untouched.begin(), untouched.end()));
  }
}

TEST_F(HostileFiles, AFifoAtANamePicpakOpensIsRefusedAtOnce) {
  struct Case {
    const char* fifo;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"P1.OUT", {"EXTRACT", "P1"}},
      {"FIFO.DAT", {"ADD", "FIFO.DAT"}},
      {"resource.bak", {"DEL", "P5"}},
      {"resource.002", {"LIST"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = Fresh("fifo" + std::to_string(n++));
    fs::remove(dir + "/" + c.fifo);
    ASSERT_EQ(0, ::mkfifo((dir + "/" + c.fifo).c_str(), 0666));
    SCOPED_TRACE(c.fifo);
    ProcessResult run = Picpak(dir, c.words);
    EXPECT_FALSE(run.timedOut) << "it waited on the FIFO";
    EXPECT_NE(std::string::npos, (run.out + run.err).find(c.fifo)) << "a line names the FIFO: " << run.Describe();
    if (std::string(c.fifo) != "resource.002") {
      EXPECT_EQ(library_, ReadFileBytes(dir + "/resource.002"));
      ProcessResult after = Picpak(dir, {"LIST"});  // and the lock was let go
      EXPECT_EQ(0, after.exitCode) << after.Describe();
    }
    EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(dir + "/" + c.fifo).type());
  }
}

TEST_F(HostileFiles, ALibraryBeyondFourGibibytesIsRefusedNotCut) {
  const std::string dir = Fresh("big");
  constexpr uintmax_t Big = 4294970000u;
  fs::resize_file(dir + "/resource.002", Big);  // sparse: its index is the library's
  ProcessResult add = Picpak(dir, {"ADD", "N.DAT"});
  EXPECT_NE(0, add.exitCode) << add.Describe();
  EXPECT_EQ(Big, fs::file_size(dir + "/resource.002"));
  EXPECT_FALSE(fs::exists(dir + "/resource.bak"));
}

// A small tmpfs mounted at `path` for the test's life; skips the test where none can be.
struct SmallDisk {
  explicit SmallDisk(const std::string& at, const std::string& options) : path(at) {
    fs::create_directories(path);
    mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (mounted) ::chmod(path.c_str(), 0777);
  }
  ~SmallDisk() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  // Fills the disk's blocks, or its inodes, until it has no room left.
  void FillBlocks() const {
    std::ofstream fill(path + "/fill", std::ios::binary);
    const std::string block(4096, '\0');
    while (fill.write(block.data(), block.size())) {
    }
  }
  void FillInodes() const {
    for (int i = 0;; ++i) {
      std::ofstream file(path + "/i" + std::to_string(i));
      if (!file) break;
    }
  }
  std::string path;
  bool mounted = false;
};

TEST_F(HostileFiles, OnAFullDiskTheInPlaceRewriteOfAnotherUsersLibraryChangesNothing) {
  SmallDisk disk(scratch_.path + "/F", "size=200k");
  if (!disk.mounted) GTEST_SKIP() << "needs the superuser and a tmpfs mount";
  Fresh(disk.path);
  ASSERT_EQ(0, ::chmod((disk.path + "/resource.002").c_str(), 0666));  // root's, anyone may write it
  disk.FillBlocks();
  ProcessResult add = Picpak(disk.path, {"ADD", "N.DAT"}, true);
  EXPECT_EQ(101, add.exitCode) << add.Describe();
  EXPECT_EQ(library_, ReadFileBytes(disk.path + "/resource.002"));
  fs::remove(disk.path + "/fill");
  EXPECT_EQ((std::vector<std::string>{"N.DAT", "resource.002"}), [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }()) << "no journal, no temporary file left";
  ProcessResult del = Picpak(disk.path, {"DEL", "P5"}, true);
  EXPECT_EQ(0, del.exitCode) << del.Describe();
  EXPECT_EQ(withoutP5_, ReadFileBytes(disk.path + "/resource.002"));
}

TEST_F(HostileFiles, WithoutBlocksAndInodesAnAddChangesNothing) {
  SmallDisk disk(scratch_.path + "/I", "size=200k,nr_inodes=16");
  if (!disk.mounted) GTEST_SKIP() << "needs the superuser and a tmpfs mount";
  Fresh(disk.path);
  disk.FillBlocks();
  disk.FillInodes();
  ProcessResult add = Picpak(disk.path, {"ADD", "N.DAT"});
  EXPECT_EQ(101, add.exitCode) << add.Describe();
  EXPECT_EQ(library_, ReadFileBytes(disk.path + "/resource.002"));
}

}  // namespace
