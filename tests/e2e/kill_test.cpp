// The programs killed at each of their disk operations in turn (KRO_KILL_AT_OP=N raises
// SIGKILL at the Nth).
//
// PICPAK during a DEL, an ADD that replaces an entry and an ADD of a new entry: after every
// kill "resource.002" must be a whole library, byte for byte the old one or the new one, a
// backup left behind must be the old library whole, and running the command again must
// finish the job. Every library met is also read back through LIST and EXTRACT, so no
// entry is lost and every one decodes to the tile that was added under its name.
//
// The same with the library hard-linked elsewhere, so it is written over where it lies
// through its redo journal: after a kill the library may be half written only while its
// journal is there, and the next run of any command finishes it first (also when that run
// is killed in turn, at each of its disk operations).
//
// Every other file written whole, by each program that writes it: EXTRACT's .OUT, the
// backup over an old one, TOBMP's bitmaps, DABBLER's picture, SNAPPO.DAT and PAL.TXT. After
// every kill each is the old file or the new one, byte for byte, and the run made again
// leaves exactly the files of a run that was never killed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "tests/e2e/picture_maker.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr double ProgramSeconds = 60;
constexpr int KillPointLimit = 400;  // far more disk operations than one command makes
constexpr const char* Library = "resource.002";
constexpr const char* Backup = "resource.bak";
constexpr const char* Journal = ".resource.002.kro-journal";

// Five tiles cut from different places of the landscape, so their streams differ.
constexpr int TileCount = 5;
constexpr int TileCorners[TileCount][2] = {{0, 0}, {220, 121}, {400, 40}, {60, 200}, {459, 229}};
constexpr int ReplacementCorner[2] = {300, 90};
constexpr int NewTileCorner[2] = {150, 10};

std::string TileFile(int i) { return "TILE" + std::to_string(i + 1) + ".DAT"; }

ProcessResult Picpak(const std::string& directory, const std::vector<std::string>& words, int killAt = 0) {
  std::vector<std::string> argv{ProgramPath("picpak")};
  argv.insert(argv.end(), words.begin(), words.end());
  EnvironmentList environment;
  if (killAt > 0) environment.push_back({"KRO_KILL_AT_OP", std::to_string(killAt)});
  return RunProcess(argv, environment, "", ProgramSeconds, directory);
}

// Every entry LIST shows, EXTRACTed, must be exactly `tiles[name]`, and every name in
// `tiles` must be there.
::testing::AssertionResult HoldsExactly(const std::string& directory, const std::map<std::string, Bytes>& tiles) {
  ProcessResult list = Picpak(directory, {"LIST"});
  if (list.exitCode != 0) return ::testing::AssertionFailure() << "LIST: " << list.Describe();
  for (const auto& [name, bytes] : tiles) {
    if (list.out.find("  " + name + " ") == std::string::npos) {
      return ::testing::AssertionFailure() << name << " is not listed:\n" << list.out;
    }
    ProcessResult extract = Picpak(directory, {"EXTRACT", name});
    const Bytes out = ReadFileBytes(directory + "/" + name + ".OUT");
    if (extract.exitCode != 0 || out != bytes) {
      return ::testing::AssertionFailure()
             << "EXTRACT " << name << " gave " << out.size() << " bytes, "
             << (out == bytes ? "equal" : "not the tile added") << "; " << extract.Describe();
    }
    fs::remove(directory + "/" + name + ".OUT");
  }
  const std::string entries = std::to_string(tiles.size()) + "           ";
  if (list.out.find("\r\n" + std::string(8 - std::to_string(tiles.size()).size(), ' ') + entries) ==
      std::string::npos) {
    return ::testing::AssertionFailure() << "LIST shows other entries than the " << tiles.size() << " expected:\n"
                                         << list.out;
  }
  return ::testing::AssertionSuccess();
}

struct KillCase {
  const char* title;
  std::vector<std::string> words;  // PICPAK's command line
  const char* inputFile;           // the picture file ADD reads, or null
  const int* inputCorner;
  const char* changedName;  // the entry the command takes out or puts in
  bool inPlace;             // the library has a second hard link, outside its directory
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.title; }

// The files in `directory` besides the library, its backup and the command's input.
std::set<std::string> OtherFiles(const std::string& directory, const KillCase& c) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != Library && name != Backup && name != Journal && (c.inputFile == nullptr || name != c.inputFile)) {
      names.insert(name);
    }
  }
  return names;
}

class KillPicpak : public ::testing::TestWithParam<KillCase> {
 protected:
  void SetUp() override {
    picture_ = MakeLandscape();
    fs::create_directories(scratch_.path + "/base");
    for (int i = 0; i < TileCount; ++i) {
      const Bytes tile = EncodeBlock(TileFromPicture(picture_, TileCorners[i][0], TileCorners[i][1]));
      WriteFileBytes(scratch_.path + "/base/" + TileFile(i), tile);
      oldTiles_["TILE" + std::to_string(i + 1)] = tile;
      ProcessResult add = Picpak(scratch_.path + "/base", {"ADD", TileFile(i)});
      ASSERT_EQ(0, add.exitCode) << add.Describe();
    }
    for (int i = 0; i < TileCount; ++i) fs::remove(scratch_.path + "/base/" + TileFile(i));
    oldLibrary_ = ReadFileBytes(scratch_.path + "/base/" + Library);
    ASSERT_TRUE(HoldsExactly(scratch_.path + "/base", oldTiles_));
  }

  // A fresh directory holding the old library and the command's input file.
  std::string Fresh(const std::string& name) {
    const std::string directory = scratch_.path + "/" + name;
    fs::remove_all(directory);
    fs::create_directories(directory);
    WriteFileBytes(directory + "/" + Library, oldLibrary_);
    const KillCase& c = GetParam();
    if (c.inPlace) {
      fs::remove(directory + ".link");
      fs::create_hard_link(directory + "/" + Library, directory + ".link");
    }
    if (c.inputFile != nullptr) {
      WriteFileBytes(directory + "/" + c.inputFile,
                     EncodeBlock(TileFromPicture(picture_, c.inputCorner[0], c.inputCorner[1])));
    }
    return directory;
  }

  std::map<std::string, Bytes> NewTiles() {
    const KillCase& c = GetParam();
    std::map<std::string, Bytes> tiles = oldTiles_;
    if (c.inputFile == nullptr) tiles.erase(c.changedName);
    else tiles[c.changedName] = EncodeBlock(TileFromPicture(picture_, c.inputCorner[0], c.inputCorner[1]));
    return tiles;
  }

  ScratchDir scratch_;
  ScreenPicture picture_;
  std::map<std::string, Bytes> oldTiles_;
  Bytes oldLibrary_;
};

TEST_P(KillPicpak, EveryKillPointLeavesTheOldOrTheNewLibrary) {
  const KillCase& c = GetParam();
  const std::map<std::string, Bytes> newTiles = NewTiles();

  // The run without a kill: the new library.
  const std::string whole = Fresh("whole");
  ProcessResult done = Picpak(whole, c.words);
  ASSERT_EQ(0, done.exitCode) << done.Describe();
  const Bytes newLibrary = ReadFileBytes(whole + "/" + Library);
  ASSERT_NE(oldLibrary_, newLibrary);
  ASSERT_TRUE(HoldsExactly(whole, newTiles));

  int killed = 0, leftOld = 0, leftNew = 0, journals = 0, replayKills = 0;
  std::set<std::string> leftovers;
  for (int n = 1; n <= KillPointLimit; ++n) {
    SCOPED_TRACE("killed at disk operation " + std::to_string(n));
    const std::string dir = Fresh("kill");
    ProcessResult run = Picpak(dir, c.words, n);
    if (run.signal == 0) {
      // Fewer than n operations: the run finished, and all kill points have been tried.
      ASSERT_EQ(0, run.exitCode) << run.Describe();
      EXPECT_EQ(newLibrary, ReadFileBytes(dir + "/" + Library));
      break;
    }
    ASSERT_EQ(SIGKILL, run.signal) << run.Describe();
    ++killed;
    Bytes left = ReadFileBytes(dir + "/" + Library);
    if (FileExistsOnHost(dir + "/" + Journal)) {
      EXPECT_TRUE(c.inPlace) << "a journal of a library that is replaced whole";
      ++journals;
      // The next run finishes the write before anything else, even when it is killed too.
      for (int m = 1; m <= KillPointLimit; ++m) {
        ProcessResult list = Picpak(dir, {"LIST"}, m);
        const Bytes now = ReadFileBytes(dir + "/" + Library);
        if (list.signal == 0) {
          ASSERT_EQ(0, list.exitCode) << list.Describe();
          EXPECT_EQ(newLibrary, now) << "a decided write is finished by the next run";
          break;
        }
        ++replayKills;
        EXPECT_TRUE(now == newLibrary || FileExistsOnHost(dir + "/" + Journal)) << "LIST killed at " << m;
      }
      EXPECT_FALSE(FileExistsOnHost(dir + "/" + Journal));
      left = ReadFileBytes(dir + "/" + Library);
    }
    if (c.inPlace) {
      EXPECT_EQ(left, ReadFileBytes(dir + ".link")) << "the other name is the same file";
    }
    const bool isOld = left == oldLibrary_, isNew = left == newLibrary;
    leftOld += isOld;
    leftNew += isNew;
    if (!isOld && !isNew) {
      ADD_FAILURE() << "resource.002 is neither the old nor the new library (" << left.size() << " bytes; old "
                    << oldLibrary_.size() << ", new " << newLibrary.size() << ")";
      EXPECT_TRUE(HoldsExactly(dir, oldTiles_) || HoldsExactly(dir, newTiles)) << "what LIST and EXTRACT make of it";
    }
    if (FileExistsOnHost(dir + "/" + Backup)) {
      EXPECT_EQ(oldLibrary_, ReadFileBytes(dir + "/" + Backup)) << "the backup";
    }
    for (const std::string& name : OtherFiles(dir, c)) leftovers.insert(name);
    // The user runs the command again: it finishes the job from either state.
    ProcessResult again = Picpak(dir, c.words);
    ASSERT_EQ(0, again.exitCode) << again.Describe();
    if (isOld || isNew) {
      EXPECT_EQ(newLibrary, ReadFileBytes(dir + "/" + Library)) << "after running the command again";
    } else {
      EXPECT_TRUE(HoldsExactly(dir, newTiles)) << "after running the command again";
    }
    EXPECT_TRUE(OtherFiles(dir, c).empty()) << "half-made files are gone after a whole run";
  }
  EXPECT_GT(killed, 3);
  std::string left;
  for (const std::string& name : leftovers) left += " " + name;
  std::cout << c.title << ": " << killed << " kill points, the old library left " << leftOld << " times, the new one "
            << leftNew << " times; " << journals << " journals finished by the next run (" << replayKills
            << " kill points in those runs); files left behind:" << (left.empty() ? " none" : left) << "\n";
  if (c.inPlace) {
    EXPECT_GT(journals, 1);
  }
  RecordProperty("kill_points", killed);
}

const KillCase KillCases[] = {
    {"DEL of the middle entry", {"DEL", "TILE3"}, nullptr, nullptr, "TILE3", false},
    {"DEL of the first entry", {"DEL", "tile1"}, nullptr, nullptr, "TILE1", false},
    {"ADD replacing an entry", {"ADD", "TILE3.DAT"}, "TILE3.DAT", ReplacementCorner, "TILE3", false},
    {"ADD of a new entry", {"ADD", "NEWONE.DAT"}, "NEWONE.DAT", NewTileCorner, "NEWONE", false},
    {"DEL in place", {"DEL", "TILE3"}, nullptr, nullptr, "TILE3", true},
    {"ADD replacing an entry in place", {"ADD", "TILE3.DAT"}, "TILE3.DAT", ReplacementCorner, "TILE3", true},
    {"ADD of a new entry in place", {"ADD", "NEWONE.DAT"}, "NEWONE.DAT", NewTileCorner, "NEWONE", true},
};
const char* const KillCaseNames[] = {"DelMiddle",           "DelFirst",     "AddReplacing", "AddNew", "DelInPlace",
                                     "AddReplacingInPlace", "AddNewInPlace"};

std::string KillCaseName(const ::testing::TestParamInfo<KillCase>& info) { return KillCaseNames[info.index]; }

INSTANTIATE_TEST_SUITE_P(Commands, KillPicpak, ::testing::ValuesIn(KillCases), KillCaseName);

// ---------------------------------------------------------------- every file written whole

struct WholeFileCase {
  const char* title;
  const char* program;
  std::vector<std::string> words;
  const char* script;                // headless input, or null for none
  std::vector<std::string> watched;  // files written whole, relative to the run's directory
  int libraryTiles;                  // the first this many tiles are in the library
};

void PrintTo(const WholeFileCase& c, std::ostream* os) { *os << c.title; }

// Every file below `directory`, by its path from there.
std::set<std::string> AllFiles(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file() || entry.is_symlink()) names.insert(fs::relative(entry.path(), directory).string());
  }
  return names;
}

class KillWholeFile : public ::testing::TestWithParam<WholeFileCase> {
 protected:
  void SetUp() override {
    picture_ = MakeLandscape();
    tile_ = EncodeBlock(TileFromPicture(picture_, 220, 121));
    fs::create_directories(scratch_.path + "/base");
    for (int i = 0; i < GetParam().libraryTiles; ++i) {
      const std::string file = scratch_.path + "/base/" + TileFile(i);
      WriteFileBytes(file, EncodeBlock(TileFromPicture(picture_, TileCorners[i][0], TileCorners[i][1])));
      ASSERT_EQ(0, Picpak(scratch_.path + "/base", {"ADD", TileFile(i)}).exitCode);
      fs::remove(file);
    }
    library_ = ReadFileBytes(scratch_.path + "/base/" + Library);
    ASSERT_EQ("", WriteGif87a(scratch_.path + "/base/pic.gif", picture_));
  }

  // A fresh directory: the library, the inputs, and an old file at every watched name.
  std::string Fresh(const std::string& name) {
    const std::string directory = scratch_.path + "/" + name;
    fs::remove_all(directory);
    fs::create_directories(directory + "/d/forge/oakgate/bmps");
    WriteFileBytes(directory + "/" + Library, library_);
    fs::copy_file(scratch_.path + "/base/pic.gif", directory + "/pic.gif");
    WriteFileBytes(directory + "/TILE.DAT", tile_);
    for (const std::string& watched : GetParam().watched) {
      if (!FileExistsOnHost(directory + "/" + watched)) WriteFileText(directory + "/" + watched, "the old " + watched);
    }
    if (GetParam().script != nullptr) WriteFileText(directory + "/keys.txt", GetParam().script);
    return directory;
  }

  ProcessResult Run(const std::string& directory, int killAt = 0) {
    const WholeFileCase& c = GetParam();
    std::vector<std::string> argv{ProgramPath(c.program)};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    EnvironmentList environment{{"KRO_VIDEO", "headless"}, {"KRO_DRIVE_D", directory + "/d"}};
    if (c.script != nullptr) environment.push_back({"KRO_INPUT", directory + "/keys.txt"});
    if (killAt > 0) environment.push_back({"KRO_KILL_AT_OP", std::to_string(killAt)});
    return RunProcess(argv, environment, "", ProgramSeconds, directory);
  }

  ScratchDir scratch_;
  ScreenPicture picture_;
  Bytes tile_, library_;
};

TEST_P(KillWholeFile, EveryKillPointLeavesEachFileOldOrNew) {
  const WholeFileCase& c = GetParam();
  const std::string whole = Fresh("whole");
  std::map<std::string, Bytes> olds, news;
  for (const std::string& w : c.watched) olds[w] = ReadFileBytes(whole + "/" + w);
  ProcessResult done = Run(whole);
  ASSERT_EQ(0, done.exitCode) << done.Describe();
  for (const std::string& w : c.watched) {
    news[w] = ReadFileBytes(whole + "/" + w);
    ASSERT_NE(olds[w], news[w]) << w << " is not written by the run";
  }
  const std::set<std::string> files = AllFiles(whole);

  int killed = 0;
  bool finished = false;
  std::set<std::string> leftovers;
  for (int n = 1; n <= KillPointLimit && !finished; ++n) {
    SCOPED_TRACE("killed at disk operation " + std::to_string(n));
    const std::string dir = Fresh("kill");
    ProcessResult run = Run(dir, n);
    if (run.signal == 0) {
      ASSERT_EQ(0, run.exitCode) << run.Describe();
      for (const std::string& w : c.watched) EXPECT_EQ(news[w], ReadFileBytes(dir + "/" + w)) << w;
      finished = true;
      continue;
    }
    ASSERT_EQ(SIGKILL, run.signal) << run.Describe();
    ++killed;
    for (const std::string& w : c.watched) {
      const Bytes left = ReadFileBytes(dir + "/" + w);
      EXPECT_TRUE(left == olds[w] || left == news[w])
          << w << " is neither the old file nor the new one (" << left.size() << " bytes)";
    }
    for (const std::string& name : AllFiles(dir)) {
      if (files.count(name) == 0) leftovers.insert(name);
    }
    ProcessResult again = Run(dir);
    ASSERT_EQ(0, again.exitCode) << again.Describe();
    for (const std::string& w : c.watched)
      EXPECT_EQ(news[w], ReadFileBytes(dir + "/" + w)) << w << " after a whole run";
    EXPECT_EQ(files, AllFiles(dir)) << "a whole run clears away what a killed one left";
  }
  EXPECT_TRUE(finished) << "more than " << KillPointLimit << " disk operations";
  EXPECT_GT(killed, 2);
  std::cout << c.title << ": " << killed << " kill points; " << leftovers.size()
            << " distinct half-made files seen and cleared away by the next run\n";
  RecordProperty("kill_points", killed);
}

// TOBMP writes a bitmap row by row, some 130 disk operations a tile: one tile will do.
const WholeFileCase WholeFileCases[] = {
    {"EXTRACT over an old file", "picpak", {"EXTRACT", "TILE2"}, nullptr, {"TILE2.OUT"}, TileCount},
    {"DEL over an old backup", "picpak", {"DEL", "TILE4"}, nullptr, {"resource.002", "resource.bak"}, TileCount},
    {"TOBMP over an old bitmap", "picpak", {"TOBMP"}, "", {"d/forge/oakgate/bmps/TILE1.BMP"}, 1},
    {"DABBLER saving its picture", "dabbler", {"TILE.DAT"}, "key r\nkey q\n", {"TILE.DAT"}, TileCount},
    {"SNAPPO capturing",
     "snappo",
     {},
     "type pic.gif\nkey enter\nmouse 30 40\nkey space\nkey esc\n",
     {"SNAPPO.DAT", "PAL.TXT"},
     TileCount},
};
const char* const WholeFileCaseNames[] = {"ExtractOut", "Backup", "Bitmaps", "DabblerPicture", "SnappoFiles"};

std::string WholeFileCaseName(const ::testing::TestParamInfo<WholeFileCase>& info) {
  return WholeFileCaseNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Files, KillWholeFile, ::testing::ValuesIn(WholeFileCases), WholeFileCaseName);

}  // namespace
