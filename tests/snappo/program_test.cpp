// The whole of SNAPPO through headless input scripts: the prompt, the decode, the frame,
// nudges, captures into "SNAPPO.DAT", T, ESC; the console text byte for byte; the
// documented ends for missing, foreign, damaged and too large input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/pc.h"
#include "snappo/snappo.h"
#include "tests/snappo/gif_fixture.h"
#include "tests/support/block.h"
#include "tests/support/shot.h"

namespace {

constexpr int W = 640, H = 350;
constexpr int CentreX = 320, CentreY = 175;  // where the mouse driver's reset puts the pointer

const std::string StartupText =
    "A mouse driver must be used with this program.\n"
    "Captured image will be written to SNAPPO.DAT.\n"
    "Press [space] to capture, [ESC] to quit, and mouse or 8/4/6/2 to move\n"
    "\n"
    "Input Filename (.GIF File in 640x350x16 res): ";

// Console text up to "Unblocking" of a 640 x 350 16-colour picture with a global table.
std::string HeaderText(const std::string& name, int width = W, int height = H, bool table = true) {
  return StartupText + name + "\nReading . . . \nColors: 16" + (table ? "\n" : "") + "Width: " + std::to_string(width) +
         "\nHeight: " + std::to_string(height) + "\nUnblocking\n";
}

ProgramRun RunSnappo(const std::string& script, PcOptions options = {}) {
  WriteFileText("input.txt", script);
  options.video = "headless";
  options.inputScript = "input.txt";
  return RunCaptured(SnappoRun, {"snappo"}, options);
}

// The screen as the test expects it: the picture from the top left, colour 7 elsewhere.
std::vector<uint8_t> ScreenOf(const Picture& picture) {
  std::vector<uint8_t> screen(size_t(W) * H, 7);
  for (int y = 0; y < std::min(picture.height, H); ++y) {
    for (int x = 0; x < std::min(picture.width, W); ++x) {
      screen[size_t(y) * W + size_t(x)] = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
    }
  }
  return screen;
}

void SetPixel(std::vector<uint8_t>& screen, int x, int y, uint8_t colour) {
  if (x >= 0 && x < W && y >= 0 && y < H) screen[size_t(y) * W + size_t(x)] = colour;
}

void DrawBorder(std::vector<uint8_t>& screen, int x, int y) {
  for (int i = 0; i <= 180; ++i) SetPixel(screen, x + i, y, 9), SetPixel(screen, x + i, y + 120, 9);
  for (int i = 0; i <= 120; ++i) SetPixel(screen, x, y + i, 9), SetPixel(screen, x + 180, y + i, 9);
}

void XorFrame(std::vector<uint8_t>& screen, int x, int y) {
  for (int j = 0; j <= 120; ++j) {
    for (int i = 0; i <= 180; ++i) screen[size_t(y + j) * W + size_t(x + i)] ^= 7;
  }
}

// A standard tile of the screen area at (x, y), made by the tests' own block encoder.
Bytes TileOf(const std::vector<uint8_t>& screen, int x, int y) {
  return MakeBlock(181, 121, [&](int i, int j) -> uint8_t {
    const int sx = x + i, sy = y + j;  // off the screen reads as colour 0
    return sx >= 0 && sx < W && sy >= 0 && sy < H ? screen[size_t(sy) * W + size_t(sx)] : 0;
  });
}

std::string PaletteText(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const uint8_t* rgb = StandardRgb[i % 16];
    text += std::to_string(i) + " " + std::to_string(ColourLevel(rgb[0])) + " " + std::to_string(ColourLevel(rgb[1])) +
            " " + std::to_string(ColourLevel(rgb[2])) + "\r\n";
  }
  return text;
}

::testing::AssertionResult ShotIs(const std::string& file, const std::vector<uint8_t>& expected) {
  ScreenColoursGrid got;
  ::testing::AssertionResult loaded = LoadShot(file, got);
  if (!loaded) return loaded;
  return SameScreen(expected, got);
}

class SnappoProgram : public testing::Test {
 protected:
  ScratchDir dir;
};

// ---------------------------------------------------------------- a whole session

TEST_F(SnappoProgram, FrameNudgesCaptureAndExit) {
  Picture picture = NoisePicture(W, H, 77, 3);
  WriteFileBytes("pic.gif", EncodeGif(picture, {true}));
  ProgramRun run = RunSnappo(
      "type pic.gif\nkey enter\n"
      "shot start.png\n"
      "mouse 100 50\n"
      "key 6\nkey 6\nkey 6\nkey 4\nkey 8\nkey 8\nkey 2\n"
      "shot moved.png\n"
      "key space\n"
      "shot captured.png\n"
      "key esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif") + "\a\n" + "\a" + "11138\n");

  std::vector<uint8_t> screen = ScreenOf(picture);
  // A shot is taken when the program next waits for input, with the frame shown: at the
  // start where the reset put the pointer, at the centre.
  std::vector<uint8_t> framed = screen;
  XorFrame(framed, 320, 175);
  EXPECT_TRUE(ShotIs("start.png", framed)) << "the frame at the centre";
  framed = screen;
  XorFrame(framed, 102, 49);
  EXPECT_TRUE(ShotIs("moved.png", framed)) << "pointer (100, 50), nudged 2 right and 1 up";

  DrawBorder(screen, 102, 49);
  Bytes tile = ReadFileBytes("SNAPPO.DAT");
  ASSERT_EQ(tile.size(), 11138u);
  EXPECT_EQ(tile, TileOf(screen, 102, 49)) << HexBytes(tile);
  framed = screen;
  XorFrame(framed, 102, 49);
  EXPECT_TRUE(ShotIs("captured.png", framed)) << "the border stays on the screen";
  const std::string palette = PaletteText(16);
  EXPECT_EQ(ReadFileBytes("PAL.TXT"), Bytes(palette.begin(), palette.end()));
}

TEST_F(SnappoProgram, ShotRightAfterAPointerMoveShowsTheFrameThere) {
  Picture picture = NoisePicture(W, H, 21, 4);
  WriteFileBytes("pic.gif", EncodeGif(picture));
  ProgramRun run = RunSnappo("type pic.gif\nkey enter\nmouse 200 120\nshot f.png\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<uint8_t> framed = ScreenOf(picture);
  XorFrame(framed, 200, 120);
  EXPECT_TRUE(ShotIs("f.png", framed));
}

TEST_F(SnappoProgram, SecondCaptureReplacesTheFirstAndShowsItsBorder) {
  Picture picture = NoisePicture(W, H, 5, 40);
  WriteFileBytes("pic.gif", EncodeGif(picture));
  WriteFileText("SNAPPO.DAT", std::string(20000, 'x'));
  ProgramRun run = RunSnappo(
      "type pic.gif\nkey enter\n"
      "mouse 10 20\nkey space\n"
      "mouse 100 70\nkey space\n"
      "key esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif") + "\a\n\a\a11138\n");
  std::vector<uint8_t> screen = ScreenOf(picture);
  DrawBorder(screen, 10, 20);
  DrawBorder(screen, 100, 70);
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT"), TileOf(screen, 100, 70));
}

TEST_F(SnappoProgram, FramePastTheEdgeIsNotShownButStillCaptures) {
  Picture picture = NoisePicture(W, H, 6, 5);
  WriteFileBytes("pic.gif", EncodeGif(picture));
  // At (600, 300) the frame would reach past the right edge; at (-1, -1), the pointer at
  // (0, 0) nudged up and left, it would start off the screen. Neither shows a frame; the
  // captures take the rectangle all the same, and off the screen reads as colour 0.
  ProgramRun run = RunSnappo(
      "type pic.gif\nkey enter\nmouse 600 300\nkey x\nshot edge.png\nkey space\n"
      "mouse 0 0\nkey 8\nkey 4\nshot corner.png\nkey space\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<uint8_t> screen = ScreenOf(picture);
  EXPECT_TRUE(ShotIs("edge.png", screen)) << "no frame past the right edge";
  DrawBorder(screen, 600, 300);
  EXPECT_TRUE(ShotIs("corner.png", screen)) << "no frame left of or above the screen";
  DrawBorder(screen, -1, -1);
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT"), TileOf(screen, -1, -1));
}

// ---------------------------------------------------------------- the T command

// A picture whose colour 3 is (255, 85, 85), the look of standard colour 12, and whose
// colour 5 is black: T turns 3 into 12 in the top left tile area and leaves 5 alone.
Bytes RecolouredGif(const Picture& picture) {
  Bytes file = EncodeGif(picture);
  const uint8_t light[3] = {255, 85, 85}, black[3] = {0, 0, 0};
  std::copy(light, light + 3, file.begin() + 13 + 3 * 3);
  std::copy(black, black + 3, file.begin() + 13 + 3 * 5);
  return file;
}

TEST_F(SnappoProgram, UpperCaseTRecoloursTheTopLeftTileArea) {
  Picture picture = NoisePicture(W, H, 8, 3);
  WriteFileBytes("pic.gif", RecolouredGif(picture));
  ProgramRun run = RunSnappo(
      "type pic.gif\nkey enter\n"
      "mouse 100 60\nkey T\n"  // the frame overlaps the area, and is off while T works
      "mouse 0 0\nkey space\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif") + "\a\n\a11138\n") << "T writes nothing to the console";
  std::vector<uint8_t> screen = ScreenOf(picture);
  int threes = 0;
  for (int y = 0; y <= 120; ++y) {
    for (int x = 0; x <= 180; ++x) {
      uint8_t& c = screen[size_t(y) * W + size_t(x)];
      if (c == 3) c = 12, ++threes;
    }
  }
  ASSERT_GT(threes, 100);
  DrawBorder(screen, 0, 0);
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT"), TileOf(screen, 0, 0));
  std::string palette = PaletteText(16);
  palette.replace(palette.find("\n3 0 1 1\r\n"), 10, "\n3 3 2 2\r\n");  // (255, 85, 85)
  palette.replace(palette.find("\n5 1 0 1\r\n"), 10, "\n5 0 0 0\r\n");  // black
  EXPECT_EQ(ReadFileBytes("PAL.TXT"), Bytes(palette.begin(), palette.end()));
}

TEST_F(SnappoProgram, LowerCaseTAndKeysWithoutACharacterDoNothing) {
  Picture picture = NoisePicture(W, H, 8, 3);
  WriteFileBytes("pic.gif", RecolouredGif(picture));
  ProgramRun run = RunSnappo(
      "type pic.gif\nkey enter\n"
      "key t\n"
      "key alt-d\n"  // scan code 32, the space bar's character
      "key f2\nkey x\n"
      "shot after.png\n"
      "key esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif") + "\a\n11138\n") << "no capture beep";
  EXPECT_FALSE(FileExistsOnHost("SNAPPO.DAT"));
  std::vector<uint8_t> screen = ScreenOf(picture);
  XorFrame(screen, CentreX, CentreY);
  EXPECT_TRUE(ShotIs("after.png", screen));
}

TEST_F(SnappoProgram, WithoutAColourTableTChangesNothingAndPalTxtIsLeftAlone) {
  Picture picture = NoisePicture(W, H, 8, 3);
  WriteFileBytes("pic.gif", EncodeGif(picture, {false, ColourTables::None}));
  WriteFileText("PAL.TXT", "earlier\r\n");
  ProgramRun run = RunSnappo("type pic.gif\nkey enter\nmouse 0 0\nkey T\nkey space\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif", W, H, false) + "\a\n\a11138\n");
  std::vector<uint8_t> screen = ScreenOf(picture);
  DrawBorder(screen, 0, 0);
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT"), TileOf(screen, 0, 0));
  EXPECT_EQ(ReadFileBytes("PAL.TXT"), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', '\r', '\n'}));
}

// ---------------------------------------------------------------- pictures of other shapes

TEST_F(SnappoProgram, NarrowPictureWithLocalTableReadOnlyFile) {
  Picture picture = NoisePicture(200, 100, 13, 2);
  WriteFileBytes("small.gif", EncodeGif(picture, {true, ColourTables::GlobalAndLocal, 4, 100, 50}));
  ASSERT_EQ(::chmod("small.gif", 0444), 0);
  ProgramRun run = RunSnappo("type small.gif\nkey enter\nshot s.png\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("small.gif", 200, 100) + "\a\n11138\n");
  std::vector<uint8_t> screen = ScreenOf(picture);
  XorFrame(screen, 320, 175);
  EXPECT_TRUE(ShotIs("s.png", screen)) << "drawn from the top left, colour 7 around it, the frame at the centre";
}

// giflib's file with only a local table announces 256 colours and no global table: the
// local table's 16 entries give the depth, so it is decoded; no PAL.TXT is written.
TEST_F(SnappoProgram, LocalTableOnlyAsGiflibWritesItIsDecodedByTheLocalDepth) {
  Picture picture = NoisePicture(32, 8, 21, 2);
  WriteFileBytes("local.gif", EncodeGif(picture, {false, ColourTables::Local, 4, 0, 0, 0, true}));
  ProgramRun run = RunSnappo("type local.gif\nkey enter\nshot s.png\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected = HeaderText("local.gif", 32, 8, false) + "\a\n11138\n";
  expected.replace(expected.find("Colors: 16"), 10, "Colors: 256");
  EXPECT_EQ(run.err, expected);
  std::vector<uint8_t> screen = ScreenOf(picture);
  XorFrame(screen, 320, 175);
  EXPECT_TRUE(ShotIs("s.png", screen)) << "the frame at the centre";
  EXPECT_FALSE(FileExistsOnHost("PAL.TXT"));
}

TEST_F(SnappoProgram, TwoHundredFiftySixColoursAreListedThenRefused) {
  Picture picture = NoisePicture(64, 64, 13, 2, 8);
  WriteFileBytes("many.gif", EncodeGif(picture, {false, ColourTables::Global, 8}));
  ProgramRun run = RunSnappo("type many.gif\nkey enter\nkey x\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected = HeaderText("many.gif", 64, 64);
  expected.replace(expected.find("Colors: 16"), 10, "Colors: 256");
  expected.replace(expected.find("Unblocking\n"), 11, "Not a 16 color GIF, or bad code size. Press any key \n");
  EXPECT_EQ(run.err, expected);
  const std::string palette = PaletteText(256);
  EXPECT_EQ(ReadFileBytes("PAL.TXT"), Bytes(palette.begin(), palette.end()));
}

TEST_F(SnappoProgram, CodeSizeOutsideTwoToEightIsRefused) {
  CodeWriter writer;
  writer.Put(16, 5);
  for (int m : {1, 9}) {
    WriteFileBytes("odd.gif", WrapStream(writer.bytes, 8, 8, m));
    ProgramRun run = RunSnappo("type odd.gif\nkey enter\nkey enter\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string expected = HeaderText("odd.gif", 8, 8);
    expected.replace(expected.find("Unblocking\n"), 11, "Not a 16 color GIF, or bad code size. Press any key \n");
    EXPECT_EQ(run.err, expected) << m;
  }
}

// ---------------------------------------------------------------- files that are not pictures

TEST_F(SnappoProgram, MissingFileForeignFilesAndEmptyFile) {
  WriteFileBytes("new.gif", [] {
    Bytes file = EncodeGif(NoisePicture(8, 8, 1, 1));
    file[4] = '9';
    return file;
  }());
  WriteFileBytes("empty.gif", {});
  struct Case {
    const char* name;
    std::string tail;
  } cases[] = {
      {"nosuch.gif", "Error opening file nosuch.gif. Press any key \n"},
      {"new.gif", "Reading . . . \nNot a GIF file, or header read error. Press any key \n"},
      {"empty.gif", "Reading . . . \nNot a GIF file, or header read error. Press any key \n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunSnappo(std::string("type ") + c.name + "\nkey enter\nkey f1\n");
    EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
    EXPECT_EQ(run.err, StartupText + c.name + "\n" + c.tail) << c.name;
  }
  EXPECT_FALSE(FileExistsOnHost("PAL.TXT"));
}

TEST_F(SnappoProgram, FailedReadIsNotReportedItsBytesAreMissing) {
  WriteFileBytes("pic.gif", EncodeGif(NoisePicture(8, 8, 1, 1)));
  PcOptions options;
  options.failDiskOp = 2;  // the open is the first disk operation, the first read the second
  ProgramRun run = RunSnappo("type pic.gif\nkey enter\nkey x\n", options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, StartupText + "pic.gif\nReading . . . \nNot a GIF file, or header read error. Press any key \n");
}

TEST_F(SnappoProgram, TypedNameKeepsItsFirst80Characters) {
  std::string name(90, 'a');
  WriteFileBytes(name.substr(0, 80), EncodeGif(NoisePicture(8, 8, 1, 1)));
  ProgramRun run = RunSnappo("type " + name + "\nkey enter\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText(name, 8, 8) + "\a\n11138\n") << "the line is echoed as typed";
}

TEST_F(SnappoProgram, TruncatedPictureIsDecodedAsFarAsItGoes) {
  Picture picture = NoisePicture(W, H, 31, 3);
  Bytes file = EncodeGif(picture);
  file.resize(file.size() / 2);
  WriteFileBytes("cut.gif", file);
  ProgramRun run = RunSnappo("type cut.gif\nkey enter\nshot cut.png\nmouse 0 0\nkey space\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("cut.gif") + "\a\n\a11138\n");
  ScreenColoursGrid shot;
  ASSERT_TRUE(LoadShot("cut.png", shot));
  EXPECT_EQ(ShotPixel(shot, 639, 349), 7) << "the lower part was never decoded";
  EXPECT_EQ(ShotPixel(shot, 5, 5), picture.pixels[5 * W + 5]);
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT").size(), 11138u);
}

TEST_F(SnappoProgram, WithoutAMouseDriverTheKeysStillMoveAndCapture) {
  Picture picture = NoisePicture(W, H, 2, 9);
  WriteFileBytes("pic.gif", EncodeGif(picture));
  PcOptions options;
  options.mouse = MouseSetup::NoDriver;
  ProgramRun run =
      RunSnappo("type pic.gif\nkey enter\nshot first.png\nkey 6\nkey 2\nkey 2\nkey space\nkey esc\n", options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<uint8_t> screen = ScreenOf(picture);
  std::vector<uint8_t> framed = screen;
  XorFrame(framed, 0, 0);
  EXPECT_TRUE(ShotIs("first.png", framed)) << "the frame starts at (0, 0)";
  DrawBorder(screen, 1, 2);
  EXPECT_EQ(ReadFileBytes("SNAPPO.DAT"), TileOf(screen, 1, 2)) << "the pointer stays at (0, 0)";
}

TEST_F(SnappoProgram, GraphicsModeThatFailsEndsAtTheFirstDrawing) {
  WriteFileBytes("pic.gif", EncodeGif(NoisePicture(20, 20, 1, 1)));
  // A display whose graphics mode cannot be entered: the prompt reads the terminal, the
  // failed graphics mode is not tested, and preparing the screen ends the run. A window
  // with no desktop display to open it on: the decode starts, and its first look at the
  // keyboard, which would open the window, ends the run with the reason.
  std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const struct {
    const char* video;
    const char* line;
  } cases[] = {
      {"fail", "Graphics error: SetFillColour without graphics mode\n"},
      {"window",
       "no display: DISPLAY is not set; run it in a desktop session, or headless with KRO_VIDEO=headless and "
       "KRO_INPUT=script\n"},
  };
  for (const auto& c : cases) {
    PcOptions options;
    options.video = c.video;
    ProgramRun run = RunCaptured(SnappoRun, {"snappo"}, options, "pic.gif\n");
    EXPECT_EQ(run.exitCode, 1) << c.video;
    EXPECT_EQ(run.err, HeaderText("pic.gif", 20, 20) + c.line) << c.video;
    EXPECT_FALSE(FileExistsOnHost("SNAPPO.DAT"));
  }
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

// ---------------------------------------------------------------- memory

TEST_F(SnappoProgram, TooLittleMemoryForAnyBuffer) {
  Picture picture = NoisePicture(W, H, 77, 3);  // more than 64000 bytes of stream
  WriteFileBytes("pic.gif", EncodeGif(picture));
  struct Case {
    uint32_t heap;
    std::string text;
  } cases[] = {
      {64001, "Insufficient memory available!\n"},          // DataBuffer1
      {64002 + 63999, "Insufficient memory available!\n"},  // InputBuffer
      // DataBuffer2, with its two spare bytes, while InputBuffer is still held.
      {64002 + 64000 + 64001, HeaderText("pic.gif") + "Insufficient memory available!\n"},
  };
  for (const Case& c : cases) {
    PcOptions options;
    options.heapBytes = c.heap;
    ProgramRun run = RunSnappo("type pic.gif\nkey enter\nkey esc\n", options);
    EXPECT_EQ(run.exitCode, 0) << c.heap;
    EXPECT_EQ(run.err, c.text) << c.heap;
  }
  PcOptions enough;
  enough.heapBytes = 64002 + 64000 + 64002;
  EXPECT_EQ(RunSnappo("type pic.gif\nkey enter\nkey esc\n", enough).err, HeaderText("pic.gif") + "\a\n11138\n");
}

// ---------------------------------------------------------------- failing files

// The error line starts a line of its own after the open "Colors: 16" line and after the
// capture's beep.
TEST_F(SnappoProgram, PalTxtOrSnappoDatThatCannotBeWrittenStopsTheRun) {
  WriteFileBytes("pic.gif", EncodeGif(NoisePicture(20, 20, 1, 1)));
  ASSERT_EQ(::mkdir("PAL.TXT", 0755), 0);
  ProgramRun run = RunSnappo("type pic.gif\nkey enter\n");
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err,
            StartupText + "pic.gif\nReading . . . \nColors: 16\nRuntime error 5: file access denied (PAL.TXT)\n");
  ASSERT_EQ(::rmdir("PAL.TXT"), 0);

  ASSERT_EQ(::mkdir("SNAPPO.DAT", 0755), 0);
  run = RunSnappo("type pic.gif\nkey enter\nkey space\n");
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, HeaderText("pic.gif", 20, 20) + "\a\n\a\nRuntime error 5: file access denied (SNAPPO.DAT)\n");
}

// ---------------------------------------------------------------- keys during decoding

// Keys typed ahead (the keyboard keeps them) before the program starts: the file name,
// Enter, and then whatever `g_typeAhead` holds, which the decode finds waiting.
std::string g_typeAhead;
ScreenMode g_modeAtEnd = ScreenMode::Graphics;

void NoteMode(Pc& pc, void*) { g_modeAtEnd = pc.screen.mode; }

int TypeAheadRun(Pc& pc) {
  SetExitAction(pc, {NoteMode, nullptr});
  for (char c : std::string("pic.gif\r")) PushKey(pc, uint8_t(c), 0);
  for (size_t i = 0; i < g_typeAhead.size(); ++i) {
    if (g_typeAhead[i] == 0) PushKey(pc, 0, uint8_t(g_typeAhead[++i]));
    else PushKey(pc, uint8_t(g_typeAhead[i]), 0);
  }
  return SnappoRun(pc);
}

TEST_F(SnappoProgram, EscDuringDecodingEndsInTextMode) {
  WriteFileBytes("pic.gif", EncodeGif(NoisePicture(W, H, 3, 3)));
  g_typeAhead = std::string("\x1b", 1);
  PcOptions options;
  options.video = "headless";
  ProgramRun run = RunCaptured(TypeAheadRun, {"snappo"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif")) << "no beep: the decode did not finish";
  EXPECT_EQ(g_modeAtEnd, ScreenMode::Text);
  EXPECT_FALSE(FileExistsOnHost("SNAPPO.DAT"));
}

TEST_F(SnappoProgram, OtherKeysDuringDecodingAreIgnored) {
  Picture picture = NoisePicture(W, H, 3, 3);
  WriteFileBytes("pic.gif", EncodeGif(picture, {true}));
  // x, F1, Alt+] (scan code 27, the value of ESC) and a space: none ends or captures.
  g_typeAhead = std::string("x\0\x3b\0\x1b ", 6);
  WriteFileText("input.txt", "shot done.png\nkey esc\n");
  PcOptions options;
  options.video = "headless";
  options.inputScript = "input.txt";
  ProgramRun run = RunCaptured(TypeAheadRun, {"snappo"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, HeaderText("pic.gif") + "\a\n11138\n");
  std::vector<uint8_t> screen = ScreenOf(picture);
  XorFrame(screen, 320, 175);
  EXPECT_TRUE(ShotIs("done.png", screen));
}

int SnappoNotingMode(Pc& pc) {
  SetExitAction(pc, {NoteMode, nullptr});
  return SnappoRun(pc);
}

// A script line marked `now` comes at the next request for input, here the decoder's
// first look at the keyboard; a plain one waits until the decode is done.
TEST_F(SnappoProgram, ScriptedEscDuringDecodingEndsInTextModeOnlyWhenMarkedNow) {
  WriteFileBytes("pic.gif", EncodeGif(NoisePicture(W, H, 3, 3)));
  const struct {
    const char* last;
    std::string err;
    bool captured;
  } cases[] = {
      {"now key esc", HeaderText("pic.gif"), false},
      {"key esc", HeaderText("pic.gif") + "\a\n11138\n", false},
      {"key space\nkey esc", HeaderText("pic.gif") + "\a\n\a11138\n", true},
  };
  for (auto& c : cases) {
    std::remove("SNAPPO.DAT");
    g_modeAtEnd = ScreenMode::Graphics;
    WriteFileText("input.txt", std::string("type pic.gif\nkey enter\n") + c.last + "\n");
    PcOptions options;
    options.video = "headless";
    options.inputScript = "input.txt";
    ProgramRun run = RunCaptured(SnappoNotingMode, {"snappo"}, options);
    EXPECT_EQ(run.exitCode, 0) << c.last << ": " << run.err;
    EXPECT_EQ(run.err, c.err) << c.last;
    EXPECT_EQ(g_modeAtEnd, ScreenMode::Text) << c.last;
    EXPECT_EQ(FileExistsOnHost("SNAPPO.DAT"), c.captured) << c.last;
  }
}

}  // namespace
