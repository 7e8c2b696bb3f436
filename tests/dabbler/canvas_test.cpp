// DABBLER's start and end: the command line, loading, pictures outside the canvas, the
// mouse test, and saving on Q (through a temporary file, or to standard output).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "dabbler/dabbler.h"
#include "tests/dabbler/dabbler_fixture.h"

namespace {

const std::string kUsage =
    "Format: DABBLER FILENAME.DAT\n"
    "\n"
    "Q    ... quit and save\n"
    "A    ... abort w/o save\n"
    "+/-  ... cycle colors\n";

bool NoTemporaryFiles(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find("$$$") != std::string::npos || name.find(".kro-") != std::string::npos) return false;
  }
  return true;
}

TEST(DabblerStart, NewPictureIs61By41AndSaves1318Bytes) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"key Q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "0\n");
  EXPECT_EQ(run.out, "");
  Bytes saved = ReadFileBytes("NEW.DAT");
  EXPECT_EQ(saved.size(), 1318u);
  EXPECT_EQ(FirstDifference(MakeBlock(61, 41, Black), saved), "");
  EXPECT_TRUE(NoTemporaryFiles(dir.path));
}

TEST(DabblerStart, StandardTileSavedUnchangedIsTheSameFile) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  WriteFileBytes("TILE.DAT", tile);
  ProgramRun run = RunDabbler({"tile.dat"}, {"key q"});  // the name in any case
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Bytes saved = ReadFileBytes("TILE.DAT");
  EXPECT_EQ(saved.size(), 11138u);
  EXPECT_EQ(FirstDifference(tile, saved), "");
  EXPECT_TRUE(NoTemporaryFiles(dir.path));
}

TEST(DabblerStart, AbortSavesNothing) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  WriteFileBytes("TILE.DAT", tile);
  ProgramRun run = RunDabbler({"TILE.DAT"}, {MouseToCell(5, 5, 2, 2), "press left", "release left", "key r", "key A"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("TILE.DAT"), tile);
  run = RunDabbler({"NEW.DAT"}, {"key a"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(FileExistsOnHost("NEW.DAT"));
}

TEST(DabblerStart, WithoutOneParameterUsesStandardInputAndOutput) {
  Bytes tile = StandardTile();
  std::string input(tile.begin(), tile.end());
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"ONE.DAT", "TWO.DAT"}}) {
    ScratchDir dir;
    ProgramRun run = RunDabbler(args, {"key q"}, {}, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, kUsage + "0\n");
    EXPECT_EQ(FirstDifference(tile, Bytes(run.out.begin(), run.out.end())), "");
    EXPECT_FALSE(FileExistsOnHost("ONE.DAT"));
    EXPECT_TRUE(NoTemporaryFiles(dir.path));
  }
}

TEST(DabblerStart, StandardInputAbortWritesNothing) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  ProgramRun run = RunDabbler({}, {"key a"}, {}, std::string(tile.begin(), tile.end()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(DabblerStart, NoMouseDriverEndsBeforeEditing) {
  for (MouseSetup setup : {MouseSetup::NoDriver, MouseSetup::IretVector, MouseSetup::ResetRefused}) {
    ScratchDir dir;
    Bytes tile = StandardTile();
    WriteFileBytes("TILE.DAT", tile);
    PcOptions options;
    options.mouse = setup;
    ProgramRun run = RunDabbler({"TILE.DAT"}, {}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "0\nMouse driver not loaded!\n");
    EXPECT_EQ(ReadFileBytes("TILE.DAT"), tile);
  }
}

TEST(DabblerStart, TooLittleHeapStopsBeforeGraphics) {
  ScratchDir dir;
  PcOptions options;
  options.heapBytes = 49999;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {}, options);
  EXPECT_EQ(run.exitCode, 203);
  EXPECT_EQ(run.err, "Runtime error 203: heap overflow error\n");
  options.heapBytes = 50000;
  run = RunDabbler({"NEW.DAT"}, {"key a"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// A graphics start that fails (a display whose graphics mode cannot be entered) shows only
// in the status number; the first drawing then ends the run with exit code 1 and one line
// of the display layer, before anything is saved.
TEST(DabblerStart, FailedGraphicsShowsInTheStatusNumberThenTheDrawingStops) {
  for (bool withFile : {false, true}) {
    ScratchDir dir;
    Bytes tile = StandardTile();
    if (withFile) WriteFileBytes("PIC.DAT", tile);  // stops at DrawBlock; a new picture at DrawGrid
    PcOptions options;
    options.video = "fail";
    ProgramRun run = RunCaptured(DabblerRun, {"dabbler", "PIC.DAT"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    size_t lineEnd = run.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << run.err;
    std::string status = run.err.substr(0, lineEnd);
    EXPECT_TRUE(status.size() >= 2 && status[0] == '-' &&
                status.find_first_not_of("0123456789", 1) == std::string::npos)
        << "status line \"" << status << "\"";
    std::string rest = run.err.substr(lineEnd + 1);
    EXPECT_TRUE(!rest.empty() && rest.find('\n') == rest.size() - 1) << "one line of the display layer: " << rest;
    EXPECT_EQ(ReadFileBytes("PIC.DAT"), withFile ? tile : Bytes{});
    EXPECT_EQ(FileExistsOnHost("PIC.DAT"), withFile);
  }
}

// Pictures the canvas cannot hold end the run with their size named, the file untouched.
TEST(DabblerLoad, PicturesOutsideTheCanvasAreRefused) {
  struct Case {
    Bytes file;
    const char* message;
  };
  Bytes tall = MakeBlock(10, 201, Black);
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};  // claims far more than it holds
  const Case cases[] = {
      {MakeBlock(182, 121, Black), "Picture 182 x 121 does not fit the editor (1 to 181 columns, 2 to 200 rows)"},
      {tall, "Picture 10 x 201 does not fit the editor (1 to 181 columns, 2 to 200 rows)"},
      {MakeBlock(40, 1, Black), "Picture 40 x 1 does not fit the editor (1 to 181 columns, 2 to 200 rows)"},
      {huge, "Picture 65536 x 65536 does not fit the editor (1 to 181 columns, 2 to 200 rows)"},
      {Bytes{}, "Picture 1 x 1 does not fit the editor (1 to 181 columns, 2 to 200 rows)"},
      {Bytes{0x10, 0x00}, "Picture 17 x 1 does not fit the editor (1 to 181 columns, 2 to 200 rows)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes("PIC.DAT", c.file);
    ProgramRun run = RunDabbler({"PIC.DAT"}, {});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, std::string("0\n") + c.message + "\n");
    EXPECT_EQ(ReadFileBytes("PIC.DAT"), c.file);
  }
}

TEST(DabblerLoad, CanvasEdgesLoadAndSaveWhole) {
  for (auto [width, height] : {std::pair{181, 200}, {1, 2}, {1, 200}, {181, 2}, {8, 163}, {9, 164}}) {
    ScratchDir dir;
    Bytes picture = MakeBlock(width, height, TilePattern);
    WriteFileBytes("PIC.DAT", picture);
    ProgramRun run = RunDabbler({"PIC.DAT"}, {"key q"});
    EXPECT_EQ(run.exitCode, 0) << width << " x " << height << ": " << run.err;
    EXPECT_EQ(FirstDifference(picture, ReadFileBytes("PIC.DAT")), "") << width << " x " << height;
  }
}

TEST(DabblerLoad, ShortFileReadsTheRestAsColourZero) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  Bytes part(tile.begin(), tile.begin() + 1000);
  WriteFileBytes("PART.DAT", part);
  ProgramRun run = RunDabbler({"PART.DAT"}, {"key q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Bytes expected = part;
  expected.resize(tile.size(), 0);
  EXPECT_EQ(FirstDifference(expected, ReadFileBytes("PART.DAT")), "");
}

// Every prefix of a picture file: without the height's low byte it is a picture of one
// row and refused; from three bytes on, the missing bytes read as 0.
TEST(DabblerLoad, EveryTruncatedPrefixLoadsOrIsRefused) {
  Bytes picture = MakeBlock(13, 3, TilePattern);
  for (size_t length = 0; length <= picture.size(); ++length) {
    ScratchDir dir;
    Bytes prefix(picture.begin(), picture.begin() + long(length));
    WriteFileBytes("PIC.DAT", prefix);
    ProgramRun run = RunDabbler({"PIC.DAT"}, {"key q"});
    EXPECT_EQ(run.exitCode, 0) << length << ": " << run.err;
    if (length < 3) {
      EXPECT_NE(run.err.find("does not fit the editor"), std::string::npos) << length;
      EXPECT_EQ(ReadFileBytes("PIC.DAT"), prefix) << length;
    } else {
      Bytes expected = prefix;
      expected.resize(picture.size(), 0);
      EXPECT_EQ(FirstDifference(expected, ReadFileBytes("PIC.DAT")), "") << length;
    }
  }
}

TEST(DabblerLoad, BytesPast24000AreIgnored) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  Bytes longer = tile;
  longer.resize(30000, 0xAB);
  WriteFileBytes("LONG.DAT", longer);
  ProgramRun run = RunDabbler({"LONG.DAT"}, {"key q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FirstDifference(tile, ReadFileBytes("LONG.DAT")), "");
}

TEST(DabblerSave, ReadOnlyPictureOpensButCannotBeSaved) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  WriteFileBytes("TILE.DAT", tile);
  ::chmod("TILE.DAT", 0444);
  ProgramRun run = RunDabbler({"TILE.DAT"}, {"key a"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Q is refused with one line, the editor stays, and A leaves without saving.
  run = RunDabbler({"TILE.DAT"}, {"key r", "key q", "key a"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "0\n\aPicture not saved to TILE.DAT: file access denied (error 5); Q tries again, A quits without "
            "saving\n");
  EXPECT_EQ(ReadFileBytes("TILE.DAT"), tile);
  EXPECT_TRUE(NoTemporaryFiles(dir.path));
}

TEST(DabblerSave, IntoAMissingDirectoryStops) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NODIR\\NEW.DAT"}, {"key q"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "0\nRuntime error 3: path not found (NODIR\\NEW.DAT)\n");
}

// Every disk operation of a run failing in turn: the picture file is always either the
// old one or the new one, whole, and no temporary file stays behind. A failed save keeps
// the editor going (A then leaves); any other failure stops the run.
TEST(DabblerSave, FailedSaveLeavesTheOldPictureWhole) {
  Bytes tile = StandardTile();
  Bytes mirrored = MakeBlock(181, 121, [](int x, int y) { return TilePattern(180 - x, y); });
  const std::string notSaved = "Picture not saved to TILE.DAT: disk write error (error 101)";
  int stops = 0;
  int kept = 0;
  for (int op = 1; op <= 12; ++op) {
    ScratchDir dir;
    WriteFileBytes("TILE.DAT", tile);
    PcOptions options;
    options.failDiskOp = op;
    options.failDiskError = ErrShortWrite;
    ProgramRun run = RunDabbler({"TILE.DAT"}, {"key r", "key q", "key a"}, options);
    Bytes file = ReadFileBytes("TILE.DAT");
    if (run.exitCode != 0) {
      ++stops;
      EXPECT_EQ(run.exitCode, ErrShortWrite) << "operation " << op;
      EXPECT_EQ(file, tile) << "operation " << op;
    } else if (run.err.find(notSaved) != std::string::npos) {
      ++kept;
      EXPECT_EQ(file, tile) << "operation " << op;
    } else {
      EXPECT_EQ(file, mirrored) << "operation " << op;
    }
    EXPECT_TRUE(NoTemporaryFiles(dir.path)) << "operation " << op;
  }
  EXPECT_GE(stops, 3);  // the open, the read, its close: untested, they stop
  EXPECT_GE(kept, 2);   // the save's create and its close (with the steps of putting it in place) are tested
}

}  // namespace
