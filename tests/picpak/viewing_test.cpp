// SHOW and SLIDESHOW through headless input scripts and shots, and the driver image.
#include "picpak/viewing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/pc.h"
#include "tests/picpak/viewing_fixture.h"

namespace {

ScreenColoursGrid Shot(const std::string& file) {
  ScreenColoursGrid screen;
  EXPECT_TRUE(LoadShot(file, screen));
  return screen;
}

// Lays out the page a slideshow should give: three tiles across, then a second row. In Page(1, 6)
// tile 5 has i = 4, so it goes to column 1, row 1, at (213, 175). PageY has two rows, so count
// must not exceed 6.
ScreenColoursGrid Page(int firstTile, int count) {
  ScreenColoursGrid screen = BlankScreen();
  for (int i = 0; i < count; ++i) PutTile(screen, firstTile + i, PageX[i % 3], PageY[i / 3]);
  return screen;
}

TEST(Show, DrawsTheTileAtTheTopLeftAndNothingElse) {
  ScratchDir dir;
  WriteFileBytes("resource.002", TileLibrary(Used(3)));
  // The library holds T2 and the run asks for t2, so case must not matter. The shot comes first
  // because the key ends the wait and with it the run.
  ProgramRun run = Headless({"SHOW", "t2"}, "shot show.png\nkey x\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, BannerLines);
  ScreenColoursGrid expected = BlankScreen();
  PutTile(expected, 2, 0, 0);
  EXPECT_TRUE(SameScreen(expected, Shot("show.png")));
  EXPECT_EQ(ReadFileBytes("resource.002"), TileLibrary(Used(3)));
}

TEST(Show, ANameNotInTheLibraryShowsNothingAndEntersNoGraphics) {
  ScratchDir dir;
  // LONGNAME fills eight characters, so LONGNAMES below must not be cut to eight and matched, nor
  // may SPIDER.DAT lose its extension and match SPIDER.
  std::vector<FixtureSlot> slots = {Stored("SPIDER", TileOf(1)), Stored("LONGNAME", TileOf(2))};
  WriteFileBytes("resource.002", LibraryFile(slots));
  for (const char* name : {"SPIDER.DAT", "LONGNAMES", "", "NOTHERE"}) {
    // Any wait for a key would use up the empty script and stop the run with code 3.
    ProgramRun run = Headless({"SHOW", name}, "");
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_EQ(run.out, BannerLines) << name;
  }
}

TEST(Show, ANameNotInTheLibraryNeverTriesTheScreen) {
  // With no desktop display the window backend cannot enter graphics, and the first
  // drawing step ends the run with exit code 1: only a run that never enters graphics ends
  // with 0.
  ScratchDir dir;
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  WriteFileBytes("resource.002", LibraryFile({Stored("SPIDER", TileOf(1))}));
  PcOptions options;
  options.video = "window";
  for (const char* name : {"SPIDER.DAT", "", "NOTHERE"}) {
    ProgramRun run = Picpak({"SHOW", name}, options);
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_EQ(run.out, BannerLines) << name;
  }
  // The control for the loop above: a name that is found does reach graphics and fails with 1, so
  // the zeros come from never trying the screen, not from a screen that happened to work.
  EXPECT_EQ(Picpak({"SHOW", "spider"}, options).exitCode, 1) << "the tile that is there tries the screen";
}

TEST(Slideshow, SevenTilesMakeTwoPages) {
  ScratchDir dir;
  WriteFileBytes("resource.002", TileLibrary(Used(7)));
  ProgramRun run = Headless({"SLIDESHOW"}, "shot p1.png\nkey a\nshot p2.png\nkey b\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;  // the show ended after the second key
  EXPECT_TRUE(SameScreen(Page(1, 6), Shot("p1.png")));
  EXPECT_TRUE(SameScreen(Page(7, 1), Shot("p2.png")));
}

TEST(Slideshow, AnExactMultipleOfSixEndsWithABlankPage) {
  ScratchDir dir;
  // Twelve tiles fill two pages, and the show still goes on to a third, blank one, which is what
  // p3.png catches.
  WriteFileBytes("resource.002", TileLibrary(Used(12)));
  // "up" gives two codes, so it turns pages 1 and 2.
  ProgramRun run = Headless({"SLIDESHOW"}, "shot p1.png\nkey up\nshot p3.png\nkey a\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(SameScreen(Page(1, 6), Shot("p1.png")));
  EXPECT_TRUE(SameScreen(BlankScreen(), Shot("p3.png")));

  WriteFileBytes("resource.002", TileLibrary(Used(6)));
  run = Headless({"SLIDESHOW"}, "key a\nshot p2.png\nkey b\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(SameScreen(BlankScreen(), Shot("p2.png")));
  // The blank page waits for its key too.
  run = Headless({"SLIDESHOW"}, "key a\n");
  // The one key turns page 1, so the wait on the blank page finds the script used up and stops the
  // run with 3.
  EXPECT_EQ(run.exitCode, 3);
}

TEST(Slideshow, FreeSlotsLeaveNoGapsAndAnEmptyLibraryShowsOneBlankPage) {
  ScratchDir dir;
  // Tiles are numbered by used slot, so slots 2, 5 and 6 hold T1, T2 and T3, and these must take
  // the first three places of one page.
  WriteFileBytes("resource.002", TileLibrary({false, true, false, false, true, true, false}));
  ProgramRun run = Headless({"SLIDESHOW"}, "shot p1.png\nkey a\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(SameScreen(Page(1, 3), Shot("p1.png")));

  WriteFileBytes("resource.002", Bytes(2850, 0));
  run = Headless({"SLIDESHOW"}, "shot e.png\nkey a\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(SameScreen(BlankScreen(), Shot("e.png")));
}

TEST(Show, ABlockLongerThanItsEntryIsNotDrawn) {
  ScratchDir dir;
  Bytes big = MakeBlock(181, 121, TileRule(1));
  // The pixels stay those of a 181 by 121 tile; only the header grows, so it asks for more than
  // the entry holds.
  SetBlockHeader(big.data(), 639, 349);  // claims a whole screen
  WriteFileBytes("resource.002", LibraryFile({Stored("BIG", big)}));
  ProgramRun run = Headless({"SHOW", "BIG"}, "shot s.png\nkey a\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(BannerLines) + "Slot 1 holds no picture that fits its entry; not drawn.\r\n");
  EXPECT_TRUE(SameScreen(BlankScreen(), Shot("s.png")));
}

// LoadDriverImage on its own, with the machine's record of the registered image.
Bytes g_registered;
// Runs as a program body, so the exit code carries the answer: 10 if MaxAvail is unchanged by the
// load, 11 if it changed. The image is copied out because the test gets a ProgramRun back, not the
// machine.
int LoadDriverOnly(Pc& pc) {
  PicpakState& s = MakeProgramState<PicpakState>(pc);
  uint32_t before = MaxAvail(pc);
  LoadDriverImage(pc, s);
  g_registered.assign(pc.screen.driverImage, pc.screen.driverImage + pc.screen.driverImageLength);
  return before == MaxAvail(pc) ? 10 : 11;  // whether a buffer was reserved
}

// Position and length are written as given, so a caller can name an image that does not fit the
// file. The factor 13 gives 256 different bytes in a row, so an image read from the wrong place
// shows: byte 100 is 1300 mod 256 = 20, byte 101 is 33.
Bytes DriverResource(uint32_t position, uint16_t length, size_t fileLength) {
  Bytes file(fileLength, 0);
  for (size_t i = 52; i < fileLength; ++i) file[i] = uint8_t(i * 13);
  PutLe(file, 0, position, 4);
  PutLe(file, 4, length, 2);
  return file;
}

TEST(LoadDriverImage, ReadsTheImageTheHeaderNamesOrStaysSilent) {
  ScratchDir dir;
  g_registered.clear();
  EXPECT_EQ(RunCaptured(LoadDriverOnly, {"picpak"}).exitCode, 10) << "no file: nothing reserved";
  EXPECT_TRUE(g_registered.empty());

  Bytes resource = DriverResource(100, 300, 500);
  WriteFileBytes("resource.000", resource);
  ::chmod("resource.000", 0444);  // only read, so a read-only file serves
  ProgramRun run = RunCaptured(LoadDriverOnly, {"picpak"});
  EXPECT_EQ(run.exitCode, 11) << run.err;
  EXPECT_EQ(g_registered, Bytes(resource.begin() + 100, resource.begin() + 400));
  ::chmod("resource.000", 0644);

  // Each file breaks one bound: 51 bytes is one less than the 52 that DriverResource leaves before
  // its filler, 100 + 401 ends one byte past 500, and position 600 lies beyond the end whatever
  // the length.
  struct Bad {
    const char* what;
    Bytes file;
  } bad[] = {{"shorter than its header", Bytes(51, 0)},
             {"image past the end", DriverResource(100, 401, 500)},
             {"position past the end", DriverResource(600, 1, 500)}};
  for (const Bad& b : bad) {
    WriteFileBytes("RESOURCE.000", b.file);
    run = RunCaptured(LoadDriverOnly, {"picpak"});
    EXPECT_EQ(run.exitCode, 100) << b.what;
    EXPECT_EQ(run.err, "Runtime error 100: disk read error (RESOURCE.000)\n") << b.what;
  }
}

}  // namespace
