// The editing loop through headless scripts: painting, the paint colour, marks and
// lines, shift down, mirror, sprite import, and which keys do what.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dabbler/dabbler_fixture.h"

namespace {

// Cell sizes: a new 61 x 41 picture has 7 x 8 cells, a standard tile 2 x 2.
constexpr int NewW = 7, NewH = 8;
constexpr int TileCell = 2;

std::vector<std::string> Click(int c, int r, int cw, int ch) {
  return {MouseToCell(c, r, cw, ch), "press left", "release left"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A mark key reads the pointer where it is when the key is read.
std::vector<std::string> Mark(char key) { return {std::string("key ") + key}; }

std::vector<std::string> Repeat(const std::string& line, int n) { return std::vector<std::string>(size_t(n), line); }

// Runs the script on a fresh file holding `picture` and returns what Q saved.
Bytes EditAndSave(const Bytes& picture, const std::vector<std::string>& script, ProgramRun* runOut = nullptr) {
  WriteFileBytes("PIC.DAT", picture);
  std::vector<std::string> all = script;
  all.push_back("key q");
  ProgramRun run = RunDabbler({"PIC.DAT"}, all);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  if (runOut != nullptr) *runOut = run;
  return ReadFileBytes("PIC.DAT");
}

TEST(DabblerPaint, ClickPaintsOneCellInThePaintColour) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  Bytes saved = EditAndSave(tile, Click(10, 20, TileCell, TileCell));
  EXPECT_EQ(FirstDifference(WithPixel(tile, 9, 19, 7), saved), "");
}

TEST(DabblerPaint, DragPaintsEveryCellThePointerVisits) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  Bytes saved = EditAndSave(blank, {MouseToCell(3, 4, NewW, NewH), "press left", MouseToCell(4, 4, NewW, NewH),
                                    MouseToCell(5, 5, NewW, NewH), "release left", MouseToCell(8, 8, NewW, NewH)});
  // The way from the middle of (4, 4) to that of (5, 5) crosses into (4, 5) first.
  Bytes expected = WithPixel(WithPixel(WithPixel(WithPixel(blank, 2, 3, 7), 3, 3, 7), 3, 4, 7), 4, 4, 7);
  EXPECT_EQ(FirstDifference(expected, saved), "");
}

// However far the pointer jumps between two polls, every cell on its way is painted:
// a whole row of a standard tile (cells of 2 x 2), a column of cells one pixel high, and
// a slant across both.
TEST(DabblerPaint, AJumpWithTheButtonHeldPaintsEveryCellOnTheWay) {
  struct Case {
    int width, height;
    int x1, y1, x2, y2;                      // the drag in screen pixels
    std::vector<std::pair<int, int>> cells;  // 0-based cells painted, none else
  };
  std::vector<Case> cases(3);
  cases[0] = {181, 121, 0, 121, 361, 121, {}};
  for (int c = 0; c < 181; ++c) cases[0].cells.push_back({c, 60});
  cases[1] = {20, 200, 30, 0, 30, 199, {}};  // 22 x 1 cells
  for (int r = 0; r < 200; ++r) cases[1].cells.push_back({1, r});
  // 7 x 8 cells from (0, 0) to (3, 3): the way crosses each row line a little before the
  // next column line.
  cases[2] = {61, 41, 3, 4, 24, 28, {}};
  cases[2].cells = {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}};
  for (const Case& c : cases) {
    ScratchDir dir;
    Bytes blank = MakeBlock(c.width, c.height, Black);
    Bytes saved = EditAndSave(blank, {"mouse " + std::to_string(c.x1) + " " + std::to_string(c.y1), "press left",
                                      "mouse " + std::to_string(c.x2) + " " + std::to_string(c.y2), "release left"});
    Bytes expected = blank;
    for (auto [x, y] : c.cells) expected = WithPixel(expected, x, y, 7);
    EXPECT_EQ(FirstDifference(expected, saved), "") << c.width << " x " << c.height;
  }
}

TEST(DabblerPaint, PressesOnTheLastGridLinesAndOffTheGridPaintNothing) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  // The grid of a new picture ends with lines at x = 427 and y = 328.
  Bytes saved = EditAndSave(blank, {"mouse 427 10", "press left", "release left", "mouse 10 328", "press left",
                                    "release left", "mouse 500 100", "press left", "release left", "mouse 426 327",
                                    "press left", "release left", "mouse 7 8", "press left", "release left"});
  // (426, 327) is the last cell; (7, 8) lies on grid lines and belongs to cell (2, 2).
  EXPECT_EQ(FirstDifference(WithPixel(WithPixel(blank, 60, 40, 7), 1, 1, 7), saved), "");
}

TEST(DabblerPaint, ColourStepsWrapAndTheRightButtonStepsOncePerPress) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  Bytes saved = EditAndSave(
      blank, Join({Repeat("key +", 8),
                   Click(1, 1, NewW, NewH),  // 7 + 8 = 15
                   {MouseToCell(2, 1, NewW, NewH), "press right", "mouse 100 100", "mouse 120 110", "release right"},
                   {"key +"},
                   Click(2, 1, NewW, NewH),  // 15 -> 0 -> 1
                   Repeat("key -", 3),
                   Click(3, 1, NewW, NewH),  // 1 -> 0 -> 15 -> 14
                   {"press right", "release right", "press right", "release right"},
                   Click(4, 1, NewW, NewH)}));  // 14 -> 15 -> 0
  Bytes expected = WithPixel(WithPixel(WithPixel(blank, 0, 0, 15), 1, 0, 1), 2, 0, 14);
  EXPECT_EQ(FirstDifference(expected, saved), "");
  saved = EditAndSave(blank, Join({{"key -", "key -"}, Click(1, 1, NewW, NewH)}));  // 5
  EXPECT_EQ(FirstDifference(WithPixel(blank, 0, 0, 5), saved), "");
}

TEST(DabblerPaint, BothButtonsPaintThenStepAndWaitForTheRightRelease) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  // Cell 1 is painted in 7, the colour steps to 8; moving on over 2 to 3 while the right
  // button is still held paints nothing; once it is let go, the left button still held
  // paints 3 in 8, and a click paints 5 in 8.
  Bytes saved = EditAndSave(blank, {MouseToCell(1, 1, NewW, NewH), "press left", "press right",
                                    MouseToCell(2, 1, NewW, NewH), MouseToCell(3, 1, NewW, NewH), "release right",
                                    "release left", MouseToCell(5, 1, NewW, NewH), "press left", "release left"});
  EXPECT_EQ(FirstDifference(WithPixel(WithPixel(WithPixel(blank, 0, 0, 7), 2, 0, 8), 4, 0, 8), saved), "");
}

// A key pressed while the editor waits for the right button's release waits in the
// keyboard buffer and is taken after it: the colour steps twice.
TEST(DabblerPaint, KeyWhileTheRightButtonIsHeldIsTakenAfterTheRelease) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"press right", "key +", "release right", "key q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  Bytes blank = MakeBlock(61, 41, Black);
  Bytes saved = EditAndSave(blank, Join({{"press right", "key +", "release right"}, Click(1, 1, NewW, NewH)}));
  EXPECT_EQ(FirstDifference(WithPixel(blank, 0, 0, 9), saved), "");
}

TEST(DabblerLine, MarkedLinesEnterThePictureAndTheMarksStay) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  Bytes saved = EditAndSave(blank, Join({{MouseToCell(2, 3, NewW, NewH)},
                                         Mark('1'),
                                         {MouseToCell(10, 3, NewW, NewH)},
                                         Mark('2'),
                                         {"key 3", "key +", "key 3", MouseToCell(2, 9, NewW, NewH)},
                                         Mark('2'),
                                         {"key 3"}}));
  Bytes expected = blank;
  for (int x = 1; x <= 9; ++x) expected = WithPixel(expected, x, 2, 8);
  for (int y = 2; y <= 8; ++y) expected = WithPixel(expected, 1, y, 8);
  EXPECT_EQ(FirstDifference(expected, saved), "");
}

// Each mark takes the pointer as it is when its key is read, before the next line moves it.
TEST(DabblerLine, MarksOfANewPictureTakeThePointerOfTheirOwnLine) {
  ScratchDir dir;
  ProgramRun run = RunDabbler({"NEW.DAT"}, {"mouse 31 35", "key 1", "mouse 136 35", "key 2", "key 3", "key q"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Bytes expected = MakeBlock(61, 41, Black);
  for (int x = 4; x <= 19; ++x) expected = WithPixel(expected, x, 4, 7);  // cells 5 to 20 of row 5
  EXPECT_EQ(FirstDifference(expected, ReadFileBytes("NEW.DAT")), "");
}

TEST(DabblerLine, BeforeAnyMarkTheLineIsOffThePicture) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  EXPECT_EQ(FirstDifference(tile, EditAndSave(tile, {"key 3"})), "");
}

TEST(DabblerLine, LineEndingOutsideTheCopyEntersOnlyWhereItCrosses) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  // From cell (50, 5) to the pointer at (600, 32): x = 600 div 7 + 459 = 544, y = 4.
  Bytes saved =
      EditAndSave(blank, Join({{MouseToCell(50, 5, NewW, NewH)}, Mark('1'), {"mouse 600 32"}, Mark('2'), {"key 3"}}));
  Bytes expected = blank;
  for (int x = 49; x <= 60; ++x) expected = WithPixel(expected, x, 4, 7);
  EXPECT_EQ(FirstDifference(expected, saved), "");
}

TEST(DabblerShift, ShiftDownRepeatsTheTopRow) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  Bytes expected = MakeBlock(181, 121, [](int x, int y) { return TilePattern(x, y == 0 ? 0 : y - 1); });
  EXPECT_EQ(FirstDifference(expected, EditAndSave(tile, {"key !"})), "");
  Bytes twice = MakeBlock(181, 121, [](int x, int y) { return TilePattern(x, y < 2 ? 0 : y - 2); });
  EXPECT_EQ(FirstDifference(twice, EditAndSave(tile, {"key !", "key !"})), "");
  Bytes twoRows = MakeBlock(30, 2, TilePattern);
  EXPECT_EQ(
      FirstDifference(MakeBlock(30, 2, [](int x, int) { return TilePattern(x, 0); }), EditAndSave(twoRows, {"key !"})),
      "");
}

TEST(DabblerMirror, MirrorReversesColumnsAndTwiceRestores) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  Bytes mirrored = MakeBlock(181, 121, [](int x, int y) { return TilePattern(180 - x, y); });
  EXPECT_EQ(FirstDifference(mirrored, EditAndSave(tile, {"key R"})), "");
  EXPECT_EQ(FirstDifference(tile, EditAndSave(tile, {"key R", "key R"})), "");
  Bytes column = MakeBlock(1, 50, TilePattern);
  EXPECT_EQ(FirstDifference(column, EditAndSave(column, {"key r"})), "");
}

TEST(DabblerMirror, PaintThenMirrorMovesThePaint) {
  ScratchDir dir;
  Bytes blank = MakeBlock(61, 41, Black);
  Bytes saved = EditAndSave(blank, Join({Click(1, 1, NewW, NewH), {"key r"}}));
  EXPECT_EQ(FirstDifference(WithPixel(blank, 60, 0, 7), saved), "");
}

// The tile with sprite `record` of the fixture file imported: columns 92 to 151 and rows
// 51 to 86 (from 1), three by two picture pixels for each sprite pixel.
Bytes TileWithSprite(int record) {
  Bytes tile = StandardTile();
  for (int x = 91; x <= 150; ++x) {
    for (int y = 50; y <= 85; ++y) tile = WithPixel(tile, x, y, SpriteColour(record, (x - 91) / 3, (y - 50) / 2));
  }
  return tile;
}

TEST(DabblerSprite, ImportsTheRecordTyped) {
  ScratchDir dir;
  WriteFileBytes("KRO.DAT", SpriteFile(12));
  Bytes tile = StandardTile();
  struct Case {
    const char* line;
    int record;  // 0: nothing imported
  };
  const Case cases[] = {{"1", 1}, {"$A", 10}, {"  +12", 12}, {"", 0},     {"1 ", 0},
                        {"x", 0}, {"0", 0},   {"65536", 0},  {"65537", 1}};
  for (const Case& c : cases) {
    std::vector<std::string> script = {"key l"};
    if (*c.line) script.push_back(std::string("type ") + c.line);
    script.push_back("key enter");
    ProgramRun run;
    Bytes saved = EditAndSave(tile, script, &run);
    EXPECT_EQ(FirstDifference(c.record ? TileWithSprite(c.record) : tile, saved), "") << "line \"" << c.line << "\"";
    EXPECT_EQ(run.err, std::string("0\n") + c.line + "\n") << "line \"" << c.line << "\"";  // no bell, no message
  }
}

TEST(DabblerSprite, FailedImportRingsWritesOneLineAndKeepsEditing) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  struct Case {
    const char* line;
    bool withFile;
    const char* message;
  };
  const Case cases[] = {
      {"13", true, "No sprite imported: KRO.DAT holds 12 sprites, not 13"},
      {"-1", true, "No sprite imported: -1 is not a sprite number"},
      {"32768", true, "No sprite imported: -32768 is not a sprite number"},
      {"1", false, "No sprite imported: KRO.DAT cannot be opened (error 2)"},
  };
  for (const Case& c : cases) {
    if (c.withFile) WriteFileBytes("KRO.DAT", SpriteFile(12, 359));
    else std::remove("KRO.DAT");
    ProgramRun run;
    Bytes saved = EditAndSave(tile,
                              Join({Click(3, 3, TileCell, TileCell),
                                    {"key L", std::string("type ") + c.line, "key enter"},
                                    Click(4, 3, TileCell, TileCell)}),
                              &run);
    EXPECT_EQ(FirstDifference(WithPixel(WithPixel(tile, 2, 2, 7), 3, 2, 7), saved), "") << c.line;
    // The status number, the typed line's echo, then the bell and one line.
    EXPECT_EQ(run.err, std::string("0\n") + c.line + "\n\a" + c.message + "\n") << c.line;
  }
}

// A sprite file over 4 GiB (sparse here) is read like any other: its size is not cut to
// 32 bits, nor is it a run-time error that would lose the edits made so far.
TEST(DabblerSprite, AFileBeyondFourGibibytesStillGivesItsRecords) {
  ScratchDir dir;
  WriteFileBytes("KRO.DAT", SpriteFile(2));
  std::filesystem::resize_file("KRO.DAT", 4294967296u + 720u);
  Bytes tile = StandardTile();
  ProgramRun run;
  Bytes saved = EditAndSave(
      tile, Join({Click(3, 3, TileCell, TileCell), {"key l", "type 2", "key enter"}, Click(4, 3, TileCell, TileCell)}),
      &run);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FirstDifference(WithPixel(WithPixel(TileWithSprite(2), 2, 2, 7), 3, 2, 7), saved), "");
  EXPECT_EQ(run.err, "0\n2\n") << "no bell, no message";
}

TEST(DabblerSprite, ColourBytesKeepTheirColourBits) {
  ScratchDir dir;
  Bytes sprites(360, 0x1C);  // colour 12 with a stray high bit
  WriteFileBytes("KRO.DAT", sprites);
  Bytes saved = EditAndSave(StandardTile(), {"key l", "type 1", "key enter"});
  EXPECT_EQ(BlockPixel(saved, 91, 50), 12);
  EXPECT_EQ(BlockPixel(saved, 150, 85), 12);
}

TEST(DabblerSprite, SmallPictureTakesNothingOfTheSprite) {
  ScratchDir dir;
  WriteFileBytes("KRO.DAT", SpriteFile(2));
  Bytes blank = MakeBlock(61, 41, Black);
  EXPECT_EQ(FirstDifference(blank, EditAndSave(blank, {"key l", "type 2", "key enter"})), "");
}

TEST(DabblerKeys, LowerCaseKeysWorkLikeCapitals) {
  ScratchDir dir;
  WriteFileBytes("KRO.DAT", SpriteFile(3));
  Bytes tile = StandardTile();
  Bytes mirrored = MakeBlock(181, 121, [](int x, int y) { return TilePattern(180 - x, y); });
  // EditAndSave ends with a lower-case q as well.
  WriteFileBytes("PIC.DAT", tile);
  ProgramRun run = RunDabbler({"PIC.DAT"}, {"key r", "key q"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FirstDifference(mirrored, ReadFileBytes("PIC.DAT")), "");
  EXPECT_EQ(FirstDifference(TileWithSprite(3), EditAndSave(tile, {"key l", "type 3", "key enter"})), "");
  run = RunDabbler({"PIC.DAT"}, {"key r", "key a"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes("PIC.DAT"), TileWithSprite(3));
}

TEST(DabblerKeys, KeysWithoutACharacterDoNothing) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  // Ins, PgDn and F7 carry the scan codes of R, Q and A; none of them may act.
  Bytes saved = EditAndSave(
      tile, Join({{"key ins", "key pgdn", "key f7", "key alt-r", "key up"}, Click(7, 7, TileCell, TileCell)}));
  EXPECT_EQ(FirstDifference(WithPixel(tile, 6, 6, 7), saved), "");
}

TEST(DabblerKeys, OtherKeysAreReadAndIgnored) {
  ScratchDir dir;
  Bytes tile = StandardTile();
  EXPECT_EQ(FirstDifference(tile, EditAndSave(tile, {"type xyz Z5", "key esc", "key enter", "key tab"})), "");
}

TEST(DabblerTallPicture, CellsWithoutInteriorStillPaintTheCopy) {
  ScratchDir dir;
  Bytes picture = MakeBlock(20, 180, TilePattern);
  // Cells of 22 x 1: the pointer at (30, 10) is over cell (2, 11).
  Bytes saved = EditAndSave(picture, {"key +", "mouse 30 10", "press left", "release left"});
  EXPECT_EQ(FirstDifference(WithPixel(picture, 1, 10, 8), saved), "");
}

}  // namespace
