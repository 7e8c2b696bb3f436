// A library larger than PICPAK takes (16 MiB less 64 KiB; beyond 2 GiB no offset of the
// index reaches) is refused with one line on the console and the stop 31 before anything
// is read or changed, whatever the command. The libraries are sparse files: a real library at the
// start, holes up to their size, so the test compares them whole without reading gigabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "tests/picpak/viewing_fixture.h"

namespace {

constexpr off_t DataPart = 1 << 20;  // the part of the file that holds bytes; the rest is holes
constexpr time_t OldTime = 1000000000;
const std::string Refusal =
    "resource.002 is larger than a library can be (more than 16711680 bytes); nothing was changed.\n";

void MakeSparseLibrary(const Bytes& start, off_t size) {
  Bytes data = start;
  data.resize(size_t(DataPart), 0x5A);  // bytes after the streams, as a damaged file may hold
  WriteFileBytes("resource.002", data);
  ASSERT_EQ(::truncate("resource.002", size), 0);
  const struct timespec times[2] = {{OldTime, 0}, {OldTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "resource.002", times, 0), 0);
}

// True when the file is `size` bytes long, with the old time, `data` at its start and only
// holes after it: byte for byte the file that was made.
::testing::AssertionResult SameSparseLibrary(const Bytes& data, off_t size) {
  int fd = ::open("resource.002", O_RDONLY);
  if (fd < 0) return ::testing::AssertionFailure() << "no library";
  struct stat info;
  ::fstat(fd, &info);
  Bytes head = Bytes(size_t(DataPart));
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  errno = 0;
  const off_t more = ::lseek(fd, DataPart, SEEK_DATA);
  const int holes = errno;
  ::close(fd);
  if (info.st_size != size) return ::testing::AssertionFailure() << "now " << info.st_size << " bytes";
  if (info.st_mtim.tv_sec != OldTime) return ::testing::AssertionFailure() << "written (a new time)";
  if (got != DataPart || head != data) return ::testing::AssertionFailure() << "its first bytes changed";
  if (more != -1 || holes != ENXIO) return ::testing::AssertionFailure() << "bytes written at " << more;
  return ::testing::AssertionSuccess();
}

TEST(LargeLibrary, ALibraryTooLargeIsRefusedByEveryCommandAndLeftAsItWas) {
  const Bytes library = TileLibrary(Used(3));
  Bytes data = library;
  data.resize(size_t(DataPart), 0x5A);
  const off_t sizes[] = {
      16711681,                   // one byte past the cap
      off_t(1) << 31,             // 2 GiB: once a "disk write error"
      off_t(4294970000LL),        // past 4 GiB: its size taken modulo 2^32 once lost every entry
      (off_t(1) << 32) + 100000,  // past 4 GiB, with a size modulo 2^32 that holds the index
  };
  const std::vector<std::string> commands[] = {
      {"ADD", "new.dat"}, {"ADD", "t2.dat"}, {"DEL", "T1"}, {"SLIDESHOW"}, {"TOBMP"}, {"LIST"}, {"EXTRACT", "T2"},
  };
  for (off_t size : sizes) {
    for (const std::vector<std::string>& words : commands) {
      ScratchDir dir;
      ::setenv("KRO_DRIVE_D", dir.path.c_str(), 1);
      std::filesystem::create_directories("forge/oakgate/bmps");
      WriteFileBytes("new.dat", PictureTile(7));
      WriteFileBytes("t2.dat", PictureTile(8));
      MakeSparseLibrary(library, size);
      ASSERT_TRUE(SameSparseLibrary(data, size)) << "the file system keeps no holes";
      ProgramRun run = Headless(words, "key a\n");
      const std::string what = words[0] + " on " + std::to_string(size) + " bytes";
      ::unsetenv("KRO_DRIVE_D");
      // Before the banner: nothing is done, nothing is said but why.
      EXPECT_EQ(run.exitCode, 31) << what;
      EXPECT_EQ(run.err, Refusal) << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_TRUE(SameSparseLibrary(data, size)) << what;
      std::vector<std::string> left;
      for (auto& entry : std::filesystem::directory_iterator(".")) left.push_back(entry.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"forge", "new.dat", "resource.002", "script.txt", "t2.dat"})) << what;
    }
  }
}

TEST(LargeLibrary, ALibraryAtTheCapIsTaken) {
  // 16711680 bytes: the three tiles and the holes after them; DEL rewrites it whole.
  ScratchDir dir;
  const Bytes library = TileLibrary(Used(3));
  MakeSparseLibrary(library, 16711680);
  ProgramRun run = Picpak({"DEL", "T3"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, BannerLines + std::string("T3 deleted.\r\n"));
  const Bytes after = ReadFileBytes("resource.002");
  const Bytes expected = TileLibrary(Used(2));
  EXPECT_EQ(after, expected) << after.size() << " bytes";
  EXPECT_EQ(ReadFileBytes("resource.bak").size(), 16711680u);
}

}  // namespace
