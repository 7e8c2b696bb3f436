// Two PICPAK runs started together on one library, many times over, in every mix of ADD
// and DEL: the second waits for the first, so both changes are in the library afterwards,
// nothing else is lost, and every entry decodes to the tile stored under its name. A run
// that has to wait says so on the console, not on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "picpak/codec.h"
#include "picpak/library_format.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr double ProgramSeconds = 60;
constexpr int PairsPerMix = 60;
// The second run starts 0 to 6 ms after the first, to meet it at different stages of its work.
constexpr int MaxStartGapMicroseconds = 6000;
constexpr int TileCount = 5;
// The first TileCount corners fill the base library; the last two, indices 5 and 6, supply tiles
// that it does not hold yet.
constexpr int TileCorners[TileCount + 2][2] = {{0, 0},     {220, 121}, {400, 40}, {60, 200},
                                               {459, 229}, {300, 90},  {150, 10}};
// Compared as a whole, line end included, so any other text on standard error fails the tests.
constexpr const char* WaitingLine = "Waiting for another PICPAK run to finish with resource.002...\n";

std::vector<std::string> PicpakArgv(const std::vector<std::string>& words) {
  std::vector<std::string> argv{ProgramPath("picpak")};
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

// The library's entries, name to decoded bytes; a stream that does not decode to its
// recorded length, or lies outside the file, fails.
::testing::AssertionResult ReadLibrary(const Bytes& library, std::map<std::string, Bytes>& entries) {
  // The slots are read straight from the buffer, so the whole index has to be there first.
  if (library.size() < IndexBytes) return ::testing::AssertionFailure() << "only " << library.size() << " bytes";
  for (int slot = 1; slot <= SlotCount; ++slot) {
    const uint8_t* fields = SlotAt(library.data(), slot);
    const uint32_t clen = SlotClenOf(fields), rlen = SlotRlenOf(fields);
    if (clen == 0) continue;
    const int64_t start = SlotStartOf(fields);
    // The sum is made in 64 bits and cannot wrap, and a negative start is rejected before it is
    // cast to unsigned.
    if (start < 0 || uint64_t(start) + clen > library.size()) {
      return ::testing::AssertionFailure() << "slot " << slot << " lies outside the file";
    }
    // The spare 128 bytes leave room for a stream that unpacks to more than its recorded length,
    // so that the comparison below can notice it.
    Bytes decoded(rlen + 128);
    const uint32_t got = UnpackRuns(library.data() + start, clen, decoded.data(), uint32_t(decoded.size()));
    if (got != rlen) return ::testing::AssertionFailure() << SlotNameOf(fields) << " decodes to " << got << " bytes";
    decoded.resize(got);
    // emplace refuses a name already present, which exposes an entry added twice.
    if (!entries.emplace(SlotNameOf(fields), decoded).second) {
      return ::testing::AssertionFailure() << SlotNameOf(fields) << " is there twice";
    }
  }
  return ::testing::AssertionSuccess();
}

// Builds one library by running PICPAK itself, then keeps its bytes, so that each pair of runs can
// start from an identical copy without adding the five tiles again. The tests use relative paths
// as well as scratch_.path and rely on both meaning the same directory.
class PicpakRace : public ::testing::Test {
 protected:
  void SetUp() override {
    const ScreenPicture picture = MakeLandscape();
    for (int i = 0; i < TileCount + 2; ++i) {
      // Tiles are kept in their encoded block form, the form in which ReadLibrary returns entries,
      // so the two compare byte for byte.
      tiles_.push_back(EncodeBlock(TileFromPicture(picture, TileCorners[i][0], TileCorners[i][1])));
    }
    fs::create_directories("base");
    for (int i = 0; i < TileCount; ++i) {
      WriteFileBytes("base/T" + std::to_string(i + 1) + ".DAT", tiles_[size_t(i)]);
      ProcessResult add =
          RunProcess(PicpakArgv({"ADD", "T" + std::to_string(i + 1) + ".DAT"}), {}, "", ProgramSeconds, "base");
      // A fatal failure in SetUp makes googletest skip the test body, so no race runs on a
      // half-built library.
      ASSERT_EQ(0, add.exitCode) << add.Describe();
    }
    base_ = ReadFileBytes("base/resource.002");
  }

  ScratchDir scratch_;
  std::vector<Bytes> tiles_;  // T1 to T5 in the library, then the tiles of NEW6 and NEW7
  Bytes base_;
};

// Each pair gets a fresh directory, two runs a random moment apart, and then a check of the whole
// library. The two commands of a mix touch different entries, so the expected result is the same
// whichever run gets the library first.
TEST_F(PicpakRace, TwoRunsStartedTogetherNeverLoseOrCorruptAnEntry) {
  struct Mix {
    const char* title;
    std::vector<std::string> first, second;
    std::vector<std::string> gone;
    std::vector<std::pair<std::string, size_t>> stored;  // entry name, index of its tile
  };
  // T1.DAT is written with tile 5, not the tile T1 has in the base library, so the replacing mix
  // can tell a new T1 from an old one.
  const Mix mixes[] = {
      {"ADD + ADD", {"ADD", "NEW6.DAT"}, {"ADD", "NEW7.DAT"}, {}, {{"NEW6", 5}, {"NEW7", 6}}},
      {"ADD + DEL", {"ADD", "NEW6.DAT"}, {"DEL", "T3"}, {"T3"}, {{"NEW6", 5}}},
      {"DEL + DEL", {"DEL", "T2"}, {"DEL", "T4"}, {"T2", "T4"}, {}},
      {"ADD replacing + DEL", {"ADD", "T1.DAT"}, {"DEL", "T5"}, {"T5"}, {{"T1", 5}}},
  };
  // A fixed seed repeats the same gaps on each execution; the scheduling of the processes still
  // varies.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> gap(0, MaxStartGapMicroseconds);
  int waited = 0;
  for (const Mix& mix : mixes) {
    std::map<std::string, Bytes> expected;
    for (int i = 0; i < TileCount; ++i) expected["T" + std::to_string(i + 1)] = tiles_[size_t(i)];
    // For ADD + DEL this leaves T1, T2, T4, T5 and NEW6: five entries, with T3 gone.
    for (const std::string& name : mix.gone) expected.erase(name);
    for (const auto& [name, tile] : mix.stored) expected[name] = tiles_[tile];
    for (int pair = 0; pair < PairsPerMix; ++pair) {
      SCOPED_TRACE(std::string(mix.title) + ", pair " + std::to_string(pair));
      const std::string dir = scratch_.path + "/race";
      // Removes the last pair's library, backup and leftovers, which would otherwise blur the
      // checks below.
      fs::remove_all(dir);
      fs::create_directories(dir);
      WriteFileBytes(dir + "/resource.002", base_);
      WriteFileBytes(dir + "/NEW6.DAT", tiles_[5]);
      WriteFileBytes(dir + "/NEW7.DAT", tiles_[6]);
      WriteFileBytes(dir + "/T1.DAT", tiles_[5]);
      RunningProcess a = StartProcess(PicpakArgv(mix.first), {}, "", ProgramSeconds, dir);
      std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
      RunningProcess b = StartProcess(PicpakArgv(mix.second), {}, "", ProgramSeconds, dir);
      ProcessResult ra = FinishProcess(a), rb = FinishProcess(b);
      ASSERT_EQ(0, ra.exitCode) << ra.Describe();
      ASSERT_EQ(0, rb.exitCode) << rb.Describe();
      // Adds at most one per pair. The count is only printed, because whether two runs really
      // overlap depends on timing.
      waited += ra.err == WaitingLine || rb.err == WaitingLine;
      EXPECT_TRUE((ra.err.empty() || ra.err == WaitingLine) && (rb.err.empty() || rb.err == WaitingLine))
          << ra.err << rb.err;
      std::map<std::string, Bytes> entries;
      ASSERT_TRUE(ReadLibrary(ReadFileBytes(dir + "/resource.002"), entries));
      // Equal sizes, together with every expected name being found below, rule out extra entries,
      // such as a deleted one that came back.
      ASSERT_EQ(expected.size(), entries.size());
      for (const auto& [name, tile] : expected) {
        ASSERT_EQ(1u, entries.count(name)) << name << " was lost";
        EXPECT_TRUE(entries[name] == tile) << name << " does not decode to its tile";
      }
      std::map<std::string, Bytes> backup;
      // A backup need not exist, but one that does must be a complete, decodable library. Which
      // state it holds is not checked.
      if (FileExistsOnHost(dir + "/resource.bak")) {
        EXPECT_TRUE(ReadLibrary(ReadFileBytes(dir + "/resource.bak"), backup)) << "the backup";
      }
      // Catches temporary or lock files that a run failed to remove.
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "resource.002" || name == "resource.bak" || name.find(".DAT") != std::string::npos)
            << name << " left behind";
      }
    }
  }
  // The 4 is the number of mixes and has to follow the table above.
  std::cout << "runs that had to wait and said so: " << waited << " of " << 4 * PairsPerMix << " pairs\n";
}

// Two runs that reach one library by different ways: a hard link in another directory, a
// symbolic link, and a directory that its users may write but not read (as another user).
TEST_F(PicpakRace, RunsThatReachTheLibraryByDifferentWaysTakeTurnsToo) {
  enum class Way { HardLink, SymbolicLink, UnreadableDirectory };
  const std::pair<Way, const char*> ways[] = {{Way::HardLink, "a hard link in another directory"},
                                              {Way::SymbolicLink, "a symbolic link"},
                                              {Way::UnreadableDirectory, "a directory of mode 0733, as nobody"}};
  std::mt19937 random(12);
  std::uniform_int_distribution<int> gap(0, MaxStartGapMicroseconds);
  for (const auto& [way, title] : ways) {
    if (way == Way::UnreadableDirectory && ::geteuid() != 0) continue;  // needs the superuser to be nobody
    const bool asNobody = way == Way::UnreadableDirectory;
    for (int pair = 0; pair < PairsPerMix / 2; ++pair) {
      SCOPED_TRACE(std::string(title) + ", pair " + std::to_string(pair));
      const std::string a = scratch_.path + "/A", b = scratch_.path + "/B";
      fs::remove_all(a);
      fs::remove_all(b);
      fs::create_directories(a);
      fs::create_directories(b);
      WriteFileBytes(a + "/resource.002", base_);
      WriteFileBytes(a + "/NEW6.DAT", tiles_[5]);
      WriteFileBytes(b + "/NEW7.DAT", tiles_[6]);
      // With the links, the second run works in B and reaches A's library from there; as nobody,
      // both runs work in A.
      std::string second = b;
      if (way == Way::HardLink) fs::create_hard_link(a + "/resource.002", b + "/resource.002");
      // A relative link target is resolved from the directory holding the link, here B.
      if (way == Way::SymbolicLink) fs::create_symlink("../A/resource.002", b + "/resource.002");
      if (asNobody) {
        second = a;
        fs::copy_file(b + "/NEW7.DAT", a + "/NEW7.DAT");
        // The library is given to user 65534, the one both runs become. Mode 0755 lets that user
        // pass through the scratch directory, and 0733 lets it create and replace files in A
        // without listing them.
        ASSERT_EQ(0, ::chown((a + "/resource.002").c_str(), 65534, 65534));
        ASSERT_EQ(0, ::chmod(scratch_.path.c_str(), 0755));
        ASSERT_EQ(0, ::chmod(a.c_str(), 0733));
      }
      auto argv = [asNobody](const std::vector<std::string>& words) {
        std::vector<std::string> run = PicpakArgv(words);
        // setpriv drops to the other user and its group, then executes the rest of the list, so
        // the PICPAK path must directly follow its options.
        if (asNobody) run.insert(run.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        return run;
      };
      RunningProcess first = StartProcess(argv({"ADD", "NEW6.DAT"}), {}, "", ProgramSeconds, a);
      std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
      RunningProcess other = StartProcess(argv({"ADD", "NEW7.DAT"}), {}, "", ProgramSeconds, second);
      ProcessResult ra = FinishProcess(first), rb = FinishProcess(other);
      ASSERT_EQ(0, ra.exitCode) << ra.Describe();
      ASSERT_EQ(0, rb.exitCode) << rb.Describe();
      std::map<std::string, Bytes> entries;
      ASSERT_TRUE(ReadLibrary(ReadFileBytes(a + "/resource.002"), entries));
      ASSERT_EQ(size_t(TileCount + 2), entries.size()) << "an update was lost";
      EXPECT_TRUE(entries["NEW6"] == tiles_[5]);
      EXPECT_TRUE(entries["NEW7"] == tiles_[6]);
      if (way == Way::HardLink) {
        // If a run had put a new file in place under one name only, the other hard link would
        // still show the old contents.
        EXPECT_EQ(ReadFileBytes(a + "/resource.002"), ReadFileBytes(b + "/resource.002"));
      }
      ::chmod(a.c_str(), 0755);
    }
  }
}

// Holds the lock in the test itself, so the wait is certain here and does not depend on timing as
// in the races above.
TEST_F(PicpakRace, ARunThatMustWaitSaysSoOnTheConsoleAndThenDoesItsWork) {
  WriteFileBytes("resource.002", base_);
  // A flock lasts until every copy of its descriptor is closed. An inherited copy would keep the
  // lock held by the very run that waits for it.
  const int held = ::open("resource.002", O_RDONLY | O_CLOEXEC);  // not handed to the run
  ASSERT_EQ(0, ::flock(held, LOCK_EX));                           // as another run holding the library would
  WriteFileBytes("NEW6.DAT", tiles_[5]);
  RunningProcess run = StartProcess(PicpakArgv({"ADD", "NEW6.DAT"}), {}, "", ProgramSeconds, scratch_.path);
  // Gives the run ample time to start and reach the lock; one that ignored the lock would normally
  // have finished by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(StillRunning(run));
  EXPECT_EQ(base_, ReadFileBytes("resource.002")) << "it changed the library while another run held it";
  ::close(held);
  // The descriptor just closed was the last one on the lock, so the run can now go ahead.
  ProcessResult done = FinishProcess(run);
  ASSERT_EQ(0, done.exitCode) << done.Describe();
  // An exact match: the line appears once, however long the wait, and the next check shows that
  // standard output is free of it.
  EXPECT_EQ(WaitingLine, done.err);
  EXPECT_EQ("PICPAK 1.0 - picture library tool for the KRO game's RESOURCE.002\r\n\r\nAdding NEW6\r\n", done.out);
  std::map<std::string, Bytes> entries;
  ASSERT_TRUE(ReadLibrary(ReadFileBytes("resource.002"), entries));
  EXPECT_EQ(6u, entries.size());
  EXPECT_TRUE(entries["NEW6"] == tiles_[5]);
}

}  // namespace
