// Runs that change nothing write nothing: the library keeps its bytes and its time. SHOW
// and SLIDESHOW let go of the lock before they wait for a key, and every page they show is
// the library as they found it, whatever another writer does to the file meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/picpak/viewing_fixture.h"

namespace {

constexpr time_t OldTime = 1000000000;  // 2001-09-09

void SetOldTime(const char* path) {
  const struct timespec times[2] = {{OldTime, 0}, {OldTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
}

bool KeepsOldTime(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && info.st_mtim.tv_sec == OldTime && info.st_mtim.tv_nsec == 0;
}

uint32_t DropsLastByte(const uint8_t* source, uint32_t n, uint8_t* destination) {
  uint32_t length = PackRuns(source, n, destination);
  destination[length - 1] ^= 0xFF;
  return length;
}
int AddWithDataFault(Pc& pc) { return PicpakMain(pc, PicpakHooks{DropsLastByte}); }

TEST(QuietRuns, ARunThatChangesNothingKeepsTheLibrarysBytesAndTime) {
  std::vector<FixtureSlot> full;
  for (int i = 1; i <= 150; ++i) full.push_back(FixtureSlot{"N" + std::to_string(i), Bytes(3, uint8_t(i)), 11138, 1});
  struct Case {
    const char* what;
    std::vector<std::string> words;
    Bytes library;
    ProgramBody body = PicpakRun;
    const char* script = nullptr;  // headless with this script
  } cases[] = {
      {"LIST", {"LIST"}, TileLibrary(Used(3))},
      {"EXTRACT", {"EXTRACT", "T2"}, TileLibrary(Used(3))},
      {"EXTRACT of a missing name", {"EXTRACT", "NOTHERE"}, TileLibrary(Used(3))},
      {"DEL of a missing name", {"DEL", "NOTHERE"}, TileLibrary(Used(3))},
      {"DEL without a name", {"DEL"}, TileLibrary(Used(3))},
      {"ADD of a missing file", {"ADD", "missing.dat"}, TileLibrary(Used(3))},
      {"ADD of a file of the wrong size", {"ADD", "short.dat"}, TileLibrary(Used(3))},
      {"ADD of a file without a name", {"ADD", ".dat"}, TileLibrary(Used(3))},
      {"ADD to a full library", {"ADD", "new.dat"}, LibraryFile(full)},
      {"ADD of a stream that does not decode", {"ADD", "new.dat"}, TileLibrary(Used(3)), AddWithDataFault},
      {"ADD replacing, not decoding", {"ADD", "t2.dat"}, TileLibrary(Used(3)), AddWithDataFault},
      {"the usage text", {"HELP"}, TileLibrary(Used(3))},
      {"SHOW", {"SHOW", "T1"}, TileLibrary(Used(3)), PicpakRun, "key a\n"},
      {"SHOW of a missing name", {"SHOW", "NOTHERE"}, TileLibrary(Used(3)), PicpakRun, ""},
      {"SLIDESHOW", {"SLIDESHOW"}, TileLibrary(Used(7)), PicpakRun, "key a\nkey b\n"},
      {"TOBMP", {"TOBMP"}, TileLibrary(Used(2)), PicpakRun, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ::setenv("KRO_DRIVE_D", dir.path.c_str(), 1);
    std::filesystem::create_directories("forge/oakgate/bmps");
    WriteFileBytes("resource.002", c.library);
    WriteFileBytes("short.dat", Bytes(11137, 1));
    WriteFileBytes(".dat", PictureTile(4));
    WriteFileBytes("new.dat", PictureTile(5));
    WriteFileBytes("t2.dat", PictureTile(6));
    SetOldTime("resource.002");
    PcOptions options;
    if (c.script != nullptr) {
      WriteFileText("script.txt", c.script);
      options.video = "headless";
      options.inputScript = "script.txt";
    }
    std::vector<std::string> argv = {"picpak"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ProgramRun run = RunCaptured(c.body, argv, options);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(ReadFileBytes("resource.002"), c.library) << c.what;
    EXPECT_TRUE(KeepsOldTime("resource.002")) << c.what << ": the library was written";
    EXPECT_FALSE(FileExistsOnHost("resource.bak")) << c.what;
    ::unsetenv("KRO_DRIVE_D");
  }
}

// The shots of a script line pair "shot NAME" and "shot NAME.hold", both FIFOs read here:
// the program writes them while it waits for its key, one after the other, and cannot go on
// before the second is read. So `duringWait` runs, between the two, while the program is
// sure to be waiting. The first shot's bytes go to `saved`.
class WaitWatcher {
 public:
  WaitWatcher(const std::string& name, const std::string& saved, std::function<void()> duringWait)
      : names_{name, name + ".hold"} {
    for (const std::string& fifo : names_) EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    thread_ = std::thread([this, saved, duringWait] {
      WriteFileBytes(saved, ReadWhole(names_[0]));
      if (!abandoned_) duringWait();
      ReadWhole(names_[1]);
      finished_ = true;
    });
  }
  ~WaitWatcher() {
    // A run that never wrote its shots leaves the reader waiting: writers that come and go
    // let it go on.
    abandoned_ = true;
    while (!finished_) {
      for (const std::string& fifo : names_) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
      ::usleep(1000);
    }
    thread_.join();
  }

 private:
  static Bytes ReadWhole(const std::string& fifo) {
    Bytes bytes;
    int fd = ::open(fifo.c_str(), O_RDONLY);  // returns once the program opens it to write
    if (fd < 0) return bytes;
    uint8_t piece[4096];
    ssize_t n;
    while ((n = ::read(fd, piece, sizeof piece)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    ::close(fd);
    return bytes;
  }

  std::string names_[2];
  std::atomic<bool> abandoned_{false}, finished_{false};
  std::thread thread_;
};

// Whether another program could take the run's lock on the library just now.
bool LockIsFree() {
  int fd = ::open("resource.002", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // lets go of it again
  return free;
}

// Another writer, writing the library over where it lies (as a hard-linked library is
// rewritten): the same file, other bytes.
void RewriteInPlace(const Bytes& bytes) {
  int fd = ::open("resource.002", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

// Seven other tiles under the same names.
Bytes OtherLibrary() {
  std::vector<FixtureSlot> slots;
  for (int k = 1; k <= 7; ++k) slots.push_back(Stored("T" + std::to_string(k), TileOf(20 + k)));
  return LibraryFile(slots);
}

ScreenColoursGrid Shot(const std::string& file) {
  ScreenColoursGrid screen;
  EXPECT_TRUE(LoadShot(file, screen)) << file;
  return screen;
}

TEST(QuietRuns, SlideshowLetsGoOfTheLockWhileItWaitsAndShowsTheLibraryAsFound) {
  ScratchDir dir;
  WriteFileBytes("resource.002", TileLibrary(Used(7)));
  bool freeWhileWaiting = false;
  ProgramRun run;
  {
    WaitWatcher watcher("page1.fifo", "p1.png", [&] {
      freeWhileWaiting = LockIsFree();
      RewriteInPlace(OtherLibrary());
    });
    run = Headless({"SLIDESHOW"}, "shot page1.fifo\nshot page1.fifo.hold\nkey a\nshot p2.png\nkey b\n");
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(freeWhileWaiting) << "the lock was held while the first page waited for its key";
  ScreenColoursGrid page1 = BlankScreen(), page2 = BlankScreen();
  for (int k = 1; k <= 6; ++k) PutTile(page1, k, PageX[(k - 1) % 3], PageY[(k - 1) / 3]);
  PutTile(page2, 7, 0, 0);
  EXPECT_TRUE(SameScreen(page1, Shot("p1.png")));
  EXPECT_TRUE(SameScreen(page2, Shot("p2.png"))) << "page 2 is not from the library the show began with";
  EXPECT_EQ(ReadFileBytes("resource.002"), OtherLibrary()) << "the show wrote over the other writer's library";
}

TEST(QuietRuns, ShowLetsGoOfTheLockWhileItWaits) {
  ScratchDir dir;
  WriteFileBytes("resource.002", TileLibrary(Used(3)));
  bool freeWhileWaiting = false;
  ProgramRun run;
  {
    WaitWatcher watcher("show.fifo", "s.png", [&] {
      freeWhileWaiting = LockIsFree();
      RewriteInPlace(OtherLibrary());
    });
    run = Headless({"SHOW", "t2"}, "shot show.fifo\nshot show.fifo.hold\nkey a\n");
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(freeWhileWaiting) << "the lock was held while the tile waited for its key";
  ScreenColoursGrid expected = BlankScreen();
  PutTile(expected, 2, 0, 0);
  EXPECT_TRUE(SameScreen(expected, Shot("s.png")));
  EXPECT_EQ(ReadFileBytes("resource.002"), OtherLibrary()) << "SHOW wrote over the other writer's library";
}

}  // namespace
