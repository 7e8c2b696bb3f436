// The screen services: block layout, drawing and grabbing, lines, fills, palette, status
// and the rule that drawing without graphics mode ends the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "common/image_block.h"
#include "platform/pc.h"
#include "tests/support/scratch.h"

namespace {

// A machine in graphics mode on the headless backend, without running a program.
std::unique_ptr<Pc> GraphicsPc() {
  auto pc = std::make_unique<Pc>();
  pc->options.video = "headless";
  StartDevices(*pc);
  EnterGraphics(*pc, "");
  return pc;
}

// The 6 x 2 block drawn by hand: colours of row 0 and row 1, and its bytes.
const uint8_t HandColours[2][6] = {{15, 8, 7, 1, 0, 9}, {2, 4, 6, 10, 12, 3}};
const Bytes HandBlock = {0x05, 0x00, 0x01, 0x00,  // width - 1, height - 1
                         0xC4, 0xA0, 0xA0, 0xB4,  // row 0: colour bits 3, 2, 1, 0
                         0x18, 0x68, 0xB4, 0x04,  // row 1
                         0x00, 0x00};             // the two further bytes

void FillRandom(Pc& pc, unsigned seed) {
  std::mt19937 random(seed);
  for (auto& row : pc.screen.pixels)
    for (uint8_t& p : row) p = uint8_t(random() & 15);
}

TEST(BlockLayout, GrabbedSixByTwoBlockMatchesTheHandMadeBytes) {
  auto pc = GraphicsPc();
  // White all round, so a pixel from beside the block would show in its unused bits.
  SetFillColour(*pc, 15);
  FillBox(*pc, 8, 18, 25, 23);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) PlotPixel(*pc, 10 + x, 20 + y, HandColours[y][x]);
  Bytes grabbed(BlockSize(10, 20, 15, 21), 0xEE);
  ASSERT_EQ(grabbed.size(), HandBlock.size());
  GrabBlock(*pc, 10, 20, 15, 21, grabbed.data());
  EXPECT_EQ(HexBytes(grabbed), HexBytes(HandBlock));
}

TEST(BlockLayout, HandMadeBlockDrawsItsColoursAndIgnoresUnusedBitsAndTrailer) {
  auto pc = GraphicsPc();
  Bytes block = HandBlock;
  for (int i = 4; i < 12; ++i) block[size_t(i)] |= 0x03;  // the two bits right of the six pixels
  block[12] = 0x5A;
  block[13] = 0xA5;
  const Bytes before = block;
  DrawBlock(*pc, 100, 50, block.data(), Copy);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(ReadPixel(*pc, 100 + x, 50 + y), HandColours[y][x]) << "pixel " << x << "," << y;
  EXPECT_EQ(ReadPixel(*pc, 106, 50), 0);  // nothing right of the block
  EXPECT_EQ(block, before);               // the block is not changed
}

TEST(BlockLayout, GrabThenDrawReproducesEveryPixelAtEveryAlignment) {
  auto pc = GraphicsPc();
  FillRandom(*pc, 7);
  ScreenState original = pc->screen;
  for (int width : {1, 7, 8, 9, 16, 17, 181}) {
    for (int from = 0; from < 8; ++from) {
      for (int to = 0; to < 8; ++to) {
        Bytes block(BlockSize(0, 0, width - 1, 2));
        GrabBlock(*pc, 3 + from, 5, 3 + from + width - 1, 7, block.data());
        const int tx = 400 + to, ty = 300;
        DrawBlock(*pc, tx, ty, block.data(), Copy);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(ReadPixel(*pc, tx + x, ty + y), original.pixels[5 + y][3 + from + x])
                << "width " << width << " from +" << from << " to +" << to << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(BlockLayout, CornersInAnyOrderGiveTheSameBlock) {
  auto pc = GraphicsPc();
  FillRandom(*pc, 11);
  Bytes inOrder(TileBlockLength), reversed(TileBlockLength), mixed(TileBlockLength);
  GrabBlock(*pc, 30, 40, 210, 160, inOrder.data());
  GrabBlock(*pc, 210, 160, 30, 40, reversed.data());
  GrabBlock(*pc, 210, 40, 30, 160, mixed.data());
  EXPECT_EQ(BlockWidthLess1(inOrder.data()), 180);
  EXPECT_EQ(BlockHeightLess1(inOrder.data()), 120);
  EXPECT_EQ(inOrder, reversed);
  EXPECT_EQ(inOrder, mixed);
}

TEST(BlockLayout, PixelsOffTheScreenAreGrabbedAsColourZero) {
  auto pc = GraphicsPc();
  ClearScreen(*pc);
  SetFillColour(*pc, 15);
  FillBox(*pc, 0, 0, 639, 349);
  Bytes block(BlockSize(-2, -1, 1, 0));  // 4 x 2, only (0,0) and (1,0) on the screen
  GrabBlock(*pc, -2, -1, 1, 0, block.data());
  // Row 0 (y = -1) all 0; row 1: pixels 2 and 3 white, so every plane has bits 0011.
  EXPECT_EQ(HexBytes(block), "03 00 01 00 00 00 00 00 30 30 30 30 00 00");
}

TEST(BlockLayout, TooLargeRectangleIsNotGrabbedAndSetsTheStatus) {
  auto pc = GraphicsPc();
  EXPECT_EQ(GraphicsStatus(*pc), 0);
  Bytes buffer(16, 0xEE);
  GrabBlock(*pc, 0, 0, 639, 204, buffer.data());
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
  EXPECT_LT(GraphicsStatus(*pc), 0);
  EXPECT_EQ(GraphicsStatus(*pc), 0);
}

struct SizeCase {
  int x1, y1, x2, y2;
  uint16_t length;
};

TEST(BlockSizeTable, LengthsAndTheLimit) {
  const SizeCase cases[] = {
      {0, 0, 180, 120, 11138},
      {180, 120, 0, 0, 11138},
      {0, 0, 0, 0, 10},
      {5, 5, 12, 5, 10},
      {0, 0, 8, 0, 14},
      {0, 0, 60, 40, 1318},
      {0, 0, 176, 120, 11138},
      {0, 0, 183, 120, 11138},
      {0, 0, 639, 203, 65286},
      {0, 0, 639, 204, 0},
      {0, 0, 639, 349, 0},
      {-5, -5, 5, 5, 6 + 11 * 4 * 2},
      {-2000000000, 0, 2000000000, 0, 0},
  };
  for (const SizeCase& c : cases)
    EXPECT_EQ(BlockSize(c.x1, c.y1, c.x2, c.y2), c.length) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

// Draws a 4 x 3 block of colour 5 at (x, y) on a clear screen; returns the pixels set.
int PixelsDrawnAt(int x, int y) {
  auto pc = GraphicsPc();
  Bytes block(BlockSize(0, 0, 3, 2));
  SetFillColour(*pc, 5);
  FillBox(*pc, 0, 0, 3, 2);
  GrabBlock(*pc, 0, 0, 3, 2, block.data());
  ClearScreen(*pc);
  DrawBlock(*pc, x, y, block.data(), Copy);
  int count = 0;
  for (auto& row : pc->screen.pixels)
    for (uint8_t p : row) count += p == 5;
  return count;
}

TEST(DrawBlockEdges, NothingLeftOrAboveOrPastTheRightEdgeAndRowsClippedBelow) {
  struct {
    int x, y, pixels;
  } cases[] = {
      {0, 0, 12},   {-1, 0, 0},    {0, -1, 0},   {636, 0, 12}, {637, 0, 0},  {639, 10, 0},
      {640, 10, 0}, {10, 347, 12}, {10, 348, 8}, {10, 349, 4}, {10, 350, 0}, {636, 349, 4},
  };
  for (auto& c : cases) EXPECT_EQ(PixelsDrawnAt(c.x, c.y), c.pixels) << "at " << c.x << "," << c.y;
}

TEST(DrawBlockModes, XorCombinesColoursAndTwiceRestores) {
  auto pc = GraphicsPc();
  FillRandom(*pc, 3);
  const ScreenState before = pc->screen;
  Bytes block(BlockSize(0, 0, 10, 10));
  GrabBlock(*pc, 200, 100, 210, 110, block.data());
  DrawBlock(*pc, 5, 6, block.data(), Xor);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x)
      ASSERT_EQ(ReadPixel(*pc, 5 + x, 6 + y), before.pixels[6 + y][5 + x] ^ before.pixels[100 + y][200 + x]);
  DrawBlock(*pc, 5, 6, block.data(), Xor);
  EXPECT_EQ(0, std::memcmp(pc->screen.pixels, before.pixels, sizeof before.pixels));
}

TEST(Pixels, OutsideTheScreenIgnoredAndReadAsZero) {
  auto pc = GraphicsPc();
  PlotPixel(*pc, 639, 349, 12);
  PlotPixel(*pc, 640, 0, 9);
  PlotPixel(*pc, -1, 0, 9);
  PlotPixel(*pc, 0, 350, 9);
  PlotPixel(*pc, 3, 3, 0x1E);  // only the four colour bits count
  EXPECT_EQ(ReadPixel(*pc, 639, 349), 12);
  EXPECT_EQ(ReadPixel(*pc, 3, 3), 14);
  EXPECT_EQ(ReadPixel(*pc, 640, 0), 0);
  EXPECT_EQ(ReadPixel(*pc, -1, -1), 0);
  int set = 0;
  for (auto& row : pc->screen.pixels)
    for (uint8_t p : row) set += p != 0;
  EXPECT_EQ(set, 2);
}

// The pixels of colour `c` as "x,y " text, row by row.
std::string PixelsOf(Pc& pc, uint8_t c) {
  std::string text;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      if (pc.screen.pixels[y][x] == c) text += std::to_string(x) + "," + std::to_string(y) + " ";
  return text;
}

TEST(Lines, BothEndsIncludedInTheDrawColour) {
  struct {
    int x1, y1, x2, y2;
    const char* pixels;
  } cases[] = {
      {2, 3, 2, 3, "2,3 "},
      {2, 3, 5, 3, "2,3 3,3 4,3 5,3 "},
      {5, 3, 2, 3, "2,3 3,3 4,3 5,3 "},
      {1, 1, 1, 3, "1,1 1,2 1,3 "},
      {0, 0, 3, 3, "0,0 1,1 2,2 3,3 "},
      {0, 0, 4, 2, "0,0 1,1 2,1 3,2 4,2 "},
      {4, 2, 0, 0, "0,0 1,1 2,1 3,2 4,2 "},
      {3, 0, 0, 3, "3,0 2,1 1,2 0,3 "},
  };
  for (auto& c : cases) {
    auto pc = GraphicsPc();
    SetDrawColour(*pc, 9);
    DrawLine(*pc, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(PixelsOf(*pc, 9), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST(Lines, ClippedToTheScreenEvenFromFarAway) {
  auto pc = GraphicsPc();
  DrawLine(*pc, -2000000000, 5, 2000000000, 5);  // colour 15 after EnterGraphics
  DrawLine(*pc, 7, -100, 7, 100000);
  DrawLine(*pc, -10, -10, 10, 10);
  int row5 = 0, column7 = 0;
  for (int x = 0; x < ScreenWidth; ++x) row5 += ReadPixel(*pc, x, 5) == 15;
  for (int y = 0; y < ScreenHeight; ++y) column7 += ReadPixel(*pc, 7, y) == 15;
  EXPECT_EQ(row5, ScreenWidth);
  EXPECT_EQ(column7, ScreenHeight);
  EXPECT_EQ(ReadPixel(*pc, 10, 10), 15);
  EXPECT_EQ(ReadPixel(*pc, 0, 0), 15);
}

TEST(Fills, BoxCornersInAnyOrderEdgesIncludedAndClipped) {
  auto pc = GraphicsPc();
  SetFillColour(*pc, 4);
  FillBox(*pc, 5, 4, 2, 3);
  EXPECT_EQ(PixelsOf(*pc, 4), "2,3 3,3 4,3 5,3 2,4 3,4 4,4 5,4 ");
  FillBox(*pc, 630, 340, 5000, 5000);
  EXPECT_EQ(ReadPixel(*pc, 639, 349), 4);
  EXPECT_EQ(ReadPixel(*pc, 629, 349), 0);
}

TEST(Fills, RegionStopsAtTheBorderColourIncludingDiagonals) {
  auto pc = GraphicsPc();
  SetDrawColour(*pc, 1);
  // A diamond of colour 1 around (50, 50): diagonal lines touching only at corners.
  DrawLine(*pc, 50, 40, 60, 50);
  DrawLine(*pc, 60, 50, 50, 60);
  DrawLine(*pc, 50, 60, 40, 50);
  DrawLine(*pc, 40, 50, 50, 40);
  PlotPixel(*pc, 50, 50, 3);  // other colours inside are filled over
  SetFillColour(*pc, 7);
  FillRegion(*pc, 50, 45, 1);
  EXPECT_EQ(ReadPixel(*pc, 50, 50), 7);
  EXPECT_EQ(ReadPixel(*pc, 50, 59), 7);
  EXPECT_EQ(ReadPixel(*pc, 50, 40), 1);
  EXPECT_EQ(ReadPixel(*pc, 50, 39), 0);
  EXPECT_EQ(ReadPixel(*pc, 40, 40), 0);
  int filled = 0;
  for (auto& row : pc->screen.pixels)
    for (uint8_t p : row) filled += p == 7;
  EXPECT_EQ(filled, 181);  // the inner diamond of radius 9: 1 + 2 * 9 * 10
}

TEST(Fills, RegionFromABorderPixelOrOffTheScreenFillsNothing) {
  auto pc = GraphicsPc();
  SetFillColour(*pc, 7);
  PlotPixel(*pc, 3, 3, 2);
  FillRegion(*pc, 3, 3, 2);
  FillRegion(*pc, -1, 3, 2);
  FillRegion(*pc, 3, 350, 2);
  EXPECT_EQ(PixelsOf(*pc, 7), "");
}

TEST(Fills, RegionOverTheWholeClearScreen) {
  auto pc = GraphicsPc();
  // Colour 0 over the screen as it was made changes nothing.
  const uint64_t before = pc->screen.changes;
  SetFillColour(*pc, 0);
  FillRegion(*pc, 1, 1, 1);
  EXPECT_EQ(pc->screen.changes, before);
  SetFillColour(*pc, 7);
  FillRegion(*pc, 1, 1, 1);
  EXPECT_EQ(pc->screen.changes, before + 1);
  for (auto& row : pc->screen.pixels)
    for (uint8_t p : row) ASSERT_EQ(p, 7);
  // Filling again with the colour the region already has still ends, and changes nothing.
  FillRegion(*pc, 1, 1, 1);
  EXPECT_EQ(ReadPixel(*pc, 639, 349), 7);
  EXPECT_EQ(pc->screen.changes, before + 1);
}

// The fill against the plainest flood fill (4-neighbours, one pixel at a time) on screens
// of scattered borders, of every density, with the fill colour inside the region too.
// The fill colour both among the pixels (4) and nowhere on the screen before (6).
TEST(Fills, MatchAPlainFloodFillOnScatteredBorders) {
  std::mt19937 random(7);
  for (const uint8_t fill : {4, 6})
    for (int density : {0, 1, 5, 20, 45, 60, 80}) {
      auto pc = GraphicsPc();
      for (auto& line : pc->screen.pixels) {
        for (uint8_t& p : line) p = int(random() % 100) < density ? 1 : uint8_t(random() % 3 == 0 ? 4 : 0);
      }
      pc->screen.changes = 1;  // pixels set by hand: a screen drawn on, as far as the model knows
      std::vector<uint8_t> expected(&pc->screen.pixels[0][0], &pc->screen.pixels[0][0] + ScreenPixels);
      const int sx = int(random() % ScreenWidth), sy = int(random() % ScreenHeight);
      if (expected[size_t(sy) * ScreenWidth + size_t(sx)] != 1) {
        std::vector<bool> done(ScreenPixels, false);
        std::vector<int> work{sy * ScreenWidth + sx};
        while (!work.empty()) {
          const int at = work.back();
          work.pop_back();
          if (done[size_t(at)] || expected[size_t(at)] == 1) continue;
          done[size_t(at)] = true;
          expected[size_t(at)] = fill;
          const int px = at % ScreenWidth, py = at / ScreenWidth;
          if (px > 0) work.push_back(at - 1);
          if (px < ScreenWidth - 1) work.push_back(at + 1);
          if (py > 0) work.push_back(at - ScreenWidth);
          if (py < ScreenHeight - 1) work.push_back(at + ScreenWidth);
        }
      }
      SetFillColour(*pc, fill);
      FillRegion(*pc, sx, sy, 1);
      EXPECT_EQ(std::memcmp(expected.data(), pc->screen.pixels, ScreenPixels), 0)
          << "density " << density << " fill " << int(fill);
    }
}

// A row of pixels is clipped as its pixels one by one would be; each row drawn goes into
// the script's trace of the drawing.
TEST(Pixels, ARowIsClippedAsItsPixelsWouldBe) {
  const uint8_t colours[6] = {1, 2, 3, 4, 5, 0x1F};
  const struct {
    int x, y;
  } rows[] = {{-3, 0}, {0, 0}, {636, 5}, {637, 349}, {-10, 7}, {640, 8}, {100, -1}, {100, 350}};
  for (const auto& r : rows) {
    auto one = GraphicsPc();
    auto row = GraphicsPc();
    for (int i = 0; i < 6; ++i) PlotPixel(*one, r.x + i, r.y, colours[i]);
    PlotPixels(*row, r.x, r.y, colours, 6);
    EXPECT_EQ(std::memcmp(one->screen.pixels, row->screen.pixels, sizeof one->screen.pixels), 0) << r.x << "," << r.y;
    auto again = GraphicsPc();
    PlotPixels(*again, r.x, r.y, colours, 6);
    EXPECT_EQ(row->screen.drawTrace, again->screen.drawTrace) << "the same row, the same trace";
    // Another last colour at the same place: a change wherever that pixel is on the screen.
    const uint8_t other[6] = {1, 2, 3, 4, 5, 6};
    again->screen.changedSinceAsk = false;
    PlotPixels(*again, r.x, r.y, other, 6);
    const int last = r.x + 5;
    const bool lastShown = r.y >= 0 && r.y < ScreenHeight && last >= 0 && last < ScreenWidth;
    EXPECT_EQ(again->screen.changedSinceAsk, lastShown) << "a changed row is drawing too";
  }
}

// A step that leaves every pixel as it was is drawing all the same (it goes into the
// trace), but no change: the window has nothing to show anew and the input timing may
// take the program for idle. The same step onto a screen that differs is a change.
TEST(Changes, AStepThatLeavesEveryPixelAsItWasChangesNothing) {
  static const uint8_t row[5] = {3, 3, 3, 3, 3};
  static const uint8_t zeroBlock[] = {0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0};  // 4 x 1, colour 0
  uint8_t grabbed[64];  // the 10 x 6 block of the box and its ring
  const struct {
    const char* name;
    void (*step)(Pc& pc, uint8_t* grabbed);
    int x, y;  // a pixel the step draws; x < 0 for a step that cannot change any
  } steps[] = {
      {"pixel", [](Pc& pc, uint8_t*) { PlotPixel(pc, 20, 12, 3); }, 20, 12},
      {"pixel off the screen", [](Pc& pc, uint8_t*) { PlotPixel(pc, -1, 12, 5); }, -1, 0},
      {"row", [](Pc& pc, uint8_t*) { PlotPixels(pc, 18, 12, row, 5); }, 20, 12},
      {"row of one", [](Pc& pc, uint8_t*) { PlotPixels(pc, 22, 12, row, 1); }, 22, 12},
      {"row across the edge", [](Pc& pc, uint8_t*) { PlotPixels(pc, -2, 3, row, 5); }, 1, 3},
      {"box", [](Pc& pc, uint8_t*) { FillBox(pc, 22, 13, 17, 10); }, 20, 12},
      {"line", [](Pc& pc, uint8_t*) { DrawLine(pc, 16, 10, 23, 13); }, 16, 10},
      {"block copied back", [](Pc& pc, uint8_t* block) { DrawBlock(pc, 15, 9, block, Copy); }, 20, 12},
      {"block of colour 0 xor", [](Pc& pc, uint8_t*) { DrawBlock(pc, 0, 0, zeroBlock, Xor); }, -1, 0},
      {"region", [](Pc& pc, uint8_t*) { FillRegion(pc, 20, 11, 9); }, 20, 12},
  };
  for (const auto& s : steps) {
    // The screen: a box of colour 3 from (16, 10) to (23, 13) ringed by colour 9, a strip
    // of colour 3 at the left edge of row 3, the rest 0; fills and lines in colour 3.
    auto pc = GraphicsPc();
    SetFillColour(*pc, 9);
    FillBox(*pc, 15, 9, 24, 14);
    SetFillColour(*pc, 3);
    FillBox(*pc, 16, 10, 23, 13);
    FillBox(*pc, 0, 3, 2, 3);
    SetDrawColour(*pc, 3);
    GrabBlock(*pc, 15, 9, 24, 14, grabbed);
    uint8_t before[ScreenHeight][ScreenWidth];
    std::memcpy(before, pc->screen.pixels, sizeof before);
    const uint64_t changes = pc->screen.changes;
    pc->screen.drawnSinceAsk = pc->screen.changedSinceAsk = false;
    s.step(*pc, grabbed);
    EXPECT_EQ(std::memcmp(before, pc->screen.pixels, sizeof before), 0) << s.name;
    EXPECT_EQ(pc->screen.changes, changes) << s.name;
    EXPECT_TRUE(pc->screen.drawnSinceAsk) << s.name;
    EXPECT_FALSE(pc->screen.changedSinceAsk) << s.name;
    if (s.x < 0) continue;
    // One pixel under the step of another colour: now the step changes the screen.
    pc->screen.pixels[s.y][s.x] = 6;
    pc->screen.drawnSinceAsk = pc->screen.changedSinceAsk = false;
    s.step(*pc, grabbed);
    EXPECT_EQ(std::memcmp(before, pc->screen.pixels, sizeof before), 0) << s.name;
    EXPECT_EQ(pc->screen.changes, changes + 1) << s.name;
    EXPECT_TRUE(pc->screen.changedSinceAsk) << s.name;
  }
}

TEST(Changes, ClearingAClearScreenChangesNothing) {
  auto pc = GraphicsPc();
  const uint64_t changes = pc->screen.changes;
  ClearScreen(*pc);
  EXPECT_EQ(pc->screen.changes, changes);
  PlotPixel(*pc, 639, 349, 1);
  ClearScreen(*pc);
  EXPECT_EQ(pc->screen.changes, changes + 2);
}

// The window's timing: between two requests of one kind, a change is something new, and
// so is drawing other steps than before the last such request; the same steps again,
// changing nothing, are not.
TEST(Changes, DrawingAnewIsAChangeOrOtherStepsThanBeforeTheLastRequestOfItsKind) {
  auto pc = GraphicsPc();
  EXPECT_TRUE(DrawnAnew(*pc, InputAsk::KeyPoll)) << "entering graphics";
  EXPECT_FALSE(DrawnAnew(*pc, InputAsk::KeyPoll)) << "nothing drawn";
  PlotPixel(*pc, 5, 5, 4);
  EXPECT_TRUE(DrawnAnew(*pc, InputAsk::KeyPoll)) << "a changed pixel";
  for (int pass = 0; pass < 3; ++pass) {
    PlotPixel(*pc, 5, 5, 4);
    EXPECT_FALSE(DrawnAnew(*pc, InputAsk::KeyPoll)) << "painted again, pass " << pass;
    EXPECT_FALSE(DrawnAnew(*pc, InputAsk::MousePoll)) << "nothing between, pass " << pass;
  }
  PlotPixel(*pc, 5, 6, 4);
  EXPECT_TRUE(DrawnAnew(*pc, InputAsk::MousePoll)) << "a pixel of another request's stretch";
  PlotPixel(*pc, 5, 6, 4);
  EXPECT_TRUE(DrawnAnew(*pc, InputAsk::KeyPoll)) << "other steps than before the last key test";
  // A decoder drawing colour 0 over colour 0 changes nothing, but each string lands
  // further on: it is busy.
  const uint8_t black[3] = {0, 0, 0};
  for (int x = 100; x < 130; x += 3) {
    PlotPixels(*pc, x, 200, black, 3);
    EXPECT_TRUE(DrawnAnew(*pc, InputAsk::KeyPoll)) << x;
  }
}

// Rows of every length up to a few words, whole or cut at either edge, land as their
// pixels one by one would, colours masked, and touch nothing beside them.
TEST(Pixels, RowsOfEveryLengthLandAsTheirPixels) {
  uint8_t colours[40];
  for (int i = 0; i < 40; ++i) colours[i] = uint8_t(0x31 + 7 * i);  // high bits set in every byte
  for (int count = 1; count <= 40; ++count) {
    for (int x : {-41, -count, -count + 1, -5, -1, 0, 3, 300, 632 - count, 640 - count, 639, 640}) {
      auto one = GraphicsPc();
      auto row = GraphicsPc();
      for (auto* pc : {&one, &row}) {
        SetFillColour(**pc, 9);
        FillBox(**pc, 0, 99, 639, 101);
      }
      for (int i = 0; i < count; ++i) PlotPixel(*one, x + i, 100, colours[i]);
      PlotPixels(*row, x, 100, colours, count);
      EXPECT_EQ(std::memcmp(one->screen.pixels, row->screen.pixels, sizeof one->screen.pixels), 0)
          << count << " from " << x;
    }
  }
}

// A piece of eight pixels or more drawn in whole words, the last over pixels just drawn,
// lands as PlotPixels' does: colours of its own (high bits masked) or copied from the
// screen before it, changing pixels or none.
TEST(Pixels, ALongPieceInWholeWordsIsTheSameStep) {
  uint8_t own[40];
  for (int i = 0; i < 40; ++i) own[i] = uint8_t(0x31 + 7 * i);
  auto base = GraphicsPc();
  FillRandom(*base, 5);
  auto model = GraphicsPc();
  auto words = GraphicsPc();
  for (int count = 8; count <= 40; ++count) {
    for (int x : {0, 3, 8, 100, 640 - count}) {
      for (int source = 0; source < 3; ++source) {  // its own colours, the row above, the same row before it
        for (auto* pc : {&model, &words}) {
          std::memcpy((*pc)->screen.pixels, base->screen.pixels, sizeof base->screen.pixels);
        }
        const auto colours = [&](Pc& pc) -> const uint8_t* {
          if (source == 0) return own;
          if (source == 1) return &pc.screen.pixels[99][x];
          return x >= count ? &pc.screen.pixels[100][x - count] : &pc.screen.pixels[98][x];
        };
        const uint64_t changesBefore = words->screen.changes;
        const bool changed = ModelPlotRow(model->screen, x, 100, colours(*model), count);
        const std::string at = std::to_string(count) + " at " + std::to_string(x) + " from " + std::to_string(source);
        EXPECT_EQ(ModelPlotLongPieceAt(words->screen, &words->screen.pixels[100][x], colours(*words), count), changed)
            << at;
        EXPECT_EQ(std::memcmp(model->screen.pixels, words->screen.pixels, sizeof model->screen.pixels), 0) << at;
        EXPECT_EQ(words->screen.changes, changesBefore + (changed ? 1 : 0)) << at;
      }
    }
  }
  // Colours that are the pixels there already change nothing.
  auto pc = GraphicsPc();
  FillRandom(*pc, 3);
  uint8_t same[20];
  std::memcpy(same, &pc->screen.pixels[7][30], sizeof same);
  EXPECT_FALSE(ModelPlotLongPieceAt(pc->screen, &pc->screen.pixels[7][30], same, 20));
}

// Up to eight pixels packed in a word are the same step as those colours in bytes: the
// same pixels (bytes past the count ignored, colours masked), trace and change count,
// whole, cut at either edge or off the screen.
TEST(Pixels, APackedRowIsTheSameStepAsItsColoursInBytes) {
  uint8_t colours[8];
  for (int i = 0; i < 8; ++i) colours[i] = uint8_t(0x21 + 5 * i);
  const uint64_t packed = GetQuad(colours);
  for (int count = 0; count <= 8; ++count) {
    for (int y : {-1, 0, 100, 349, 350}) {
      for (int x : {-9, -count, -1, 0, 5, 632, 640 - count, 635, 639, 640}) {
        auto bytes = GraphicsPc();
        auto word = GraphicsPc();
        for (auto* pc : {&bytes, &word}) {
          SetFillColour(**pc, 9);
          FillBox(**pc, 0, 0, 639, 349);
        }
        PlotPixels(*bytes, x, y, colours, count);
        PlotPixelWord(*word, x, y, packed, count);
        const std::string at = std::to_string(count) + " at " + std::to_string(x) + "," + std::to_string(y);
        EXPECT_EQ(std::memcmp(bytes->screen.pixels, word->screen.pixels, sizeof bytes->screen.pixels), 0) << at;
        EXPECT_EQ(bytes->screen.drawTrace, word->screen.drawTrace) << at;
        EXPECT_EQ(bytes->screen.changes, word->screen.changes) << at;
        EXPECT_EQ(bytes->screen.changedSinceAsk, word->screen.changedSinceAsk) << at;
      }
    }
  }
}

// The marks of one fill never hold up the next, also when the fills' pass numbers wrap.
TEST(Fills, EachFillSeesTheScreenAfresh) {
  for (uint32_t startPass : {1u, 0xFFFFFFFEu}) {
    auto pc = GraphicsPc();
    SetDrawColour(*pc, 1);
    DrawLine(*pc, 320, 0, 320, 349);
    SetFillColour(*pc, 4);
    FillRegion(*pc, 10, 10, 1);
    pc->screen.fillPass = startPass;
    for (uint8_t colour : {7, 8, 9}) {
      SetFillColour(*pc, colour);
      FillRegion(*pc, 10, 10, 1);  // the left part only
      ASSERT_EQ(ReadPixel(*pc, 0, 0), colour) << "pass from " << startPass;
      ASSERT_EQ(ReadPixel(*pc, 319, 349), colour) << "pass from " << startPass;
      ASSERT_EQ(ReadPixel(*pc, 321, 0), 0) << "pass from " << startPass;
    }
    SetFillColour(*pc, 12);
    FillRegion(*pc, 600, 10, 15);  // no border of colour 15: the whole screen
    int filled = 0;
    for (auto& row : pc->screen.pixels)
      for (uint8_t p : row) filled += p == 12;
    EXPECT_EQ(filled, ScreenPixels) << "pass from " << startPass;
  }
}

TEST(Palette, StandardHardwareValues) {
  auto pc = GraphicsPc();
  PaletteRecord palette{};
  ReadPalette(*pc, palette);
  const int8_t expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(palette.size, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette.colours[i], expected[i]) << "colour " << i;
}

TEST(DriverImage, RegisteredBytesStayWhereTheProgramKeepsThem) {
  auto pc = GraphicsPc();
  const uint8_t image[] = {'p', 'k', 8, 8};
  RegisterDriverImage(*pc, image, sizeof image);
  EXPECT_EQ(pc->screen.driverImage, image);
  EXPECT_EQ(pc->screen.driverImageLength, sizeof image);
}

// ------------------------------------------------------------------ mode and failure rule

int g_status = 99;

int DrawWithoutGraphics(Pc& pc) {
  ClearScreen(pc);
  return 0;
}

int DrawAfterLeaving(Pc& pc) {
  EnterGraphics(pc, "");
  DrawLine(pc, 0, 0, 10, 10);
  LeaveGraphics(pc);
  ConsoleWriteLine(pc, "left");
  DrawLine(pc, 0, 0, 10, 10);
  return 0;
}

int EnterAndDraw(Pc& pc) {
  EnterGraphics(pc, "");
  g_status = GraphicsStatus(pc);
  ConsoleWriteLine(pc, std::to_string(g_status) + " " + std::to_string(GraphicsStatus(pc)));
  SetFillColour(pc, 7);
  ConsoleWriteLine(pc, "drew");
  return 0;
}

TEST(FailureRule, DrawingBeforeGraphicsEndsWithExitCodeOneAndOneLine) {
  PcOptions options;
  options.video = "headless";
  ProgramRun run = RunCaptured(DrawWithoutGraphics, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Graphics error: ClearScreen without graphics mode\n");
}

TEST(FailureRule, DrawingAfterLeaveGraphicsEndsTheProgram) {
  PcOptions options;
  options.video = "headless";
  ProgramRun run = RunCaptured(DrawAfterLeaving, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "left\nGraphics error: DrawLine without graphics mode\n");
}

TEST(FailureRule, HeadlessGraphicsSucceed) {
  PcOptions options;
  options.video = "headless";
  ProgramRun run = RunCaptured(EnterAndDraw, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "0 0\ndrew\n");
}

// What reached the terminal behind `master` so far.
std::string TerminalText(int master) {
  std::string text;
  char chunk[256];
  pollfd ready{master, POLLIN, 0};
  while (::poll(&ready, 1, 100) > 0) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, size_t(n));
  }
  return text;
}

TEST(TextMode, LeavesGraphicsAndClearsTheTerminalOnlyWhenTheConsoleIsOne) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* terminal = ::fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  CapturedStream file;
  for (FILE* console : {terminal, file.file}) {
    auto pc = std::make_unique<Pc>();
    pc->options.video = "headless";
    pc->options.err = console;
    StartDevices(*pc);
    EnterTextMode(*pc);  // from text mode
    EnterGraphics(*pc, "");
    PlotPixel(*pc, 1, 1, 4);
    EnterTextMode(*pc);  // from graphics
    EXPECT_EQ(pc->screen.mode, ScreenMode::Text);
  }
  EXPECT_EQ(TerminalText(master), "\x1b[H\x1b[2J\x1b[H\x1b[2J");
  EXPECT_EQ(file.Text(), "");
  std::fclose(terminal);
  ::close(master);
}

TEST(FailureRule, AFailingDisplayFailsEnterGraphicsAndTheFirstDrawingEndsTheProgram) {
  PcOptions options;
  options.video = "fail";
  ProgramRun run = RunCaptured(EnterAndDraw, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "-2 0\nGraphics error: SetFillColour without graphics mode\n");
}

int DrawThenWait(Pc& pc) {
  EnterGraphics(pc, "");
  ConsoleWriteLine(pc, std::to_string(GraphicsStatus(pc)));
  SetFillColour(pc, 7);
  FillBox(pc, 0, 0, 10, 10);
  ConsoleWriteLine(pc, "drew");
  ReadKeyCode(pc);
  ConsoleWriteLine(pc, "read");
  return 0;
}

// Graphics need no display: a program that draws and never asks for input works anywhere.
// The window is needed only at the first request for input, and without a display that
// ends the run with one line that says what to do.
TEST(FailureRule, WithoutADisplayDrawingWorksAndTheFirstWaitEndsTheProgram) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  PcOptions options;
  options.video = "window";
  ProgramRun run = RunCaptured(EnterAndDraw, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "0 0\ndrew\n");
  run = RunCaptured(DrawThenWait, {"prog"}, options, "x");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "0\ndrew\nno display: DISPLAY is not set; run it in a desktop session, or headless with "
            "KRO_VIDEO=headless and KRO_INPUT=script\n");
}

}  // namespace
