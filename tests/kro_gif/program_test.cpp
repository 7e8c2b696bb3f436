// kro-gif run in-process on pictures made here: a PNG of the 16 standard colours reaches
// SNAPPO as a GIF87a it reads in true colours (PAL.TXT in the standard order, the capture
// holding the picture's colour numbers, T changing nothing); pictures of other sizes and
// shapes are stretched or cropped to the 4:3 screen; JPEG, BMP and a GIF89a with a colour
// table of its own order come out in the standard colours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "common/services.h"
#include "kro_gif/kro_gif.h"
#include "tests/e2e/road.h"
#include "tests/kro_gif/picture_files.h"
#include "tests/support/colours.h"

// SNAPPO's run function; its header's names clash with the road's.
int SnappoRun(Pc& pc);

namespace {

constexpr int W = 640, H = 350;

struct KroGifResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

KroGifResult RunKroGif(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"kro-gif"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  CapturedStream out, err;
  KroGifResult result;
  result.exitCode = KroGifRun(int(argv.size()), argv.data(), out.file, err.file);
  result.out = out.Text();
  const bool talks = std::find(words.begin(), words.end(), "-v") != words.end() ||
                     std::find(words.begin(), words.end(), "--verbose") != words.end();
  if (!talks) {
    EXPECT_EQ("", result.out) << "kro-gif writes to standard output only for --help and --verbose";
  }
  result.err = err.Text();
  return result;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> StandardTable() {
  std::vector<uint8_t> table;
  for (const auto& rgb : StandardRgb) table.insert(table.end(), rgb, rgb + 3);
  return table;
}

// Converts `input` and reads the GIF back; fails unless it is the GIF87a that SNAPPO
// takes: 640 x 350, one whole-screen image, the 16 standard colours in order.
::testing::AssertionResult Convert(const std::vector<std::string>& words, GifContents& gif) {
  const KroGifResult run = RunKroGif(words);
  if (run.exitCode != 0 || !run.err.empty()) {
    return ::testing::AssertionFailure() << "exit " << run.exitCode << ": " << run.err;
  }
  gif = ReadGifContents(ReadFileBytes(words.back()));
  if (!gif.error.empty()) return ::testing::AssertionFailure() << gif.error;
  if (gif.signature != "GIF87a") return ::testing::AssertionFailure() << "signature " << gif.signature;
  if (gif.width != W || gif.height != H) return ::testing::AssertionFailure() << gif.width << " x " << gif.height;
  if (gif.table != StandardTable()) return ::testing::AssertionFailure() << "colour table " << HexBytes(gif.table, 48);
  return ::testing::AssertionSuccess();
}

ProgramRun RunSnappo(const std::string& script) {
  WriteFileText("snappo.script", script);
  PcOptions options;
  options.video = "headless";
  options.inputScript = "snappo.script";
  return RunCaptured(SnappoRun, {"snappo"}, options);
}

class KroGifProgram : public testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(KroGifProgram, APngInTheStandardColoursReachesSnappoInTrueColours) {
  const ScreenPicture picture = MakeLandscape(1);
  WriteFileBytes("lake.png", EncodePicture(StandardRgbPicture(picture.pixels, W, H), ".png"));
  // A picture of the screen's own size is taken pixel for pixel, also with --crop.
  for (const char* option : {"--crop", "--dither"}) {
    GifContents gif;
    ASSERT_TRUE(Convert({option, "lake.png", "lake.gif"}, gif)) << option;
    EXPECT_TRUE(gif.pixels == picture.pixels) << option << ": every pixel its own colour number";
  }

  const ProgramRun snappo = RunSnappo(SnappoScript("lake.gif"));
  ASSERT_EQ(0, snappo.exitCode) << snappo.err;
  EXPECT_EQ(StandardPaletteListing(), Text(ReadFileBytes("PAL.TXT")));
  const Bytes captured = ReadFileBytes("SNAPPO.DAT");
  EXPECT_EQ(HexBytes(EncodeBlock(CapturedTile(picture)), 11138), HexBytes(captured, 11138));
}

TEST_F(KroGifProgram, SnappoNeedsNoRecolouringOfTheGifsColours) {
  const ScreenPicture picture = MakeLandscape(2);
  WriteFileBytes("hills.png", EncodePicture(StandardRgbPicture(picture.pixels, W, H), ".png"));
  GifContents gif;
  ASSERT_TRUE(Convert({"hills.png", "hills.gif"}, gif));
  // T recolours the top left tile area; with the table in the standard order it has
  // nothing to change, so a capture there holds the picture's own colour numbers.
  const ProgramRun snappo = RunSnappo("type hills.gif\nkey enter\nkey T\nmouse 0 0\nkey space\nkey esc\n");
  ASSERT_EQ(0, snappo.exitCode) << snappo.err;
  TilePixels tile = TileFromPicture(picture, 0, 0);
  DrawBorder(tile, CaptureBorderColour);
  TilePixels got;
  ASSERT_TRUE(DecodeBlock(ReadFileBytes("SNAPPO.DAT"), got));
  EXPECT_TRUE(SameTile(tile, got));
}

// The output cell (column, row) of a grid of `columns` x `rows` cells over the screen.
::testing::AssertionResult CellsAre(const GifContents& gif, int columns, int rows, int margin) {
  int wrong = 0;
  std::string first;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const uint8_t expected = CellColour(column, row);
      for (int y = row * H / rows + margin; y < (row + 1) * H / rows - margin; ++y) {
        for (int x = column * W / columns + margin; x < (column + 1) * W / columns - margin; ++x) {
          const uint8_t got = gif.pixels[size_t(y) * W + size_t(x)];
          if (got == expected) continue;
          if (wrong++ == 0) {
            first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): expected " + std::to_string(expected) +
                    ", got " + std::to_string(got);
          }
        }
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first " << first;
}

struct ScaleCase {
  int width, height;
  const char* suffix;
  int margin;    // output pixels next to a cell edge that resampling may blur
  int zoom = 1;  // the file's picture is width x height, each pixel zoom x zoom
};

TEST_F(KroGifProgram, AnySizeIsStretchedToTheWholeScreen) {
  const ScaleCase cases[] = {
      {800, 600, ".png", 3},           // 4:3, shrunk
      {320, 240, ".png", 3},           // 4:3, enlarged
      {1280, 700, ".png", 3},          // another shape: stretched to 4:3 all the same
      {200, 500, ".png", 4},           // taller than wide
      {800, 600, ".jpg[Q=95]", 8},     // JPEG's colour blocks blur a little further
      {800, 600, ".bmp", 3},           // read by the module loaded for it
      {640, 350, ".jpg[Q=95]", 8, 4},  // 2560 x 1400: shrunk by a half while decoded
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width * c.zoom) + " x " + std::to_string(c.height * c.zoom) + " " + c.suffix);
    WriteFileBytes("in.pic", EncodePicture(CellGrid(c.width, c.height, 10, 10), c.suffix, c.zoom));
    GifContents gif;
    ASSERT_TRUE(Convert({"in.pic", "out.gif"}, gif));
    EXPECT_TRUE(CellsAre(gif, 10, 10, c.margin));
  }
}

// A grid of cells on the middle 4:3 part of the picture, colour 5 around it.
RgbPicture FramedGrid(int width, int height, int& left, int& top, int& gridWidth, int& gridHeight) {
  gridWidth = std::min(width, height * 4 / 3);
  gridHeight = std::min(height, width * 3 / 4);
  left = (width - gridWidth) / 2;
  top = (height - gridHeight) / 2;
  const RgbPicture grid = CellGrid(gridWidth, gridHeight, 10, 10);
  std::vector<uint8_t> colours(size_t(width) * size_t(height), 5);
  RgbPicture picture = StandardRgbPicture(colours, width, height);
  for (int y = 0; y < gridHeight; ++y) {
    std::copy_n(grid.rgb.begin() + long(y) * gridWidth * 3, gridWidth * 3,
                picture.rgb.begin() + (long(top + y) * width + left) * 3);
  }
  return picture;
}

TEST_F(KroGifProgram, CropKeepsThePicturesShapeAndCutsItsMiddle) {
  const std::pair<int, int> sizes[] = {{1600, 900}, {600, 1000}};
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    int left = 0, top = 0, gridWidth = 0, gridHeight = 0;
    WriteFileBytes("wide.png", EncodePicture(FramedGrid(width, height, left, top, gridWidth, gridHeight), ".png"));
    GifContents cropped;
    ASSERT_TRUE(Convert({"--crop", "wide.png", "cropped.gif"}, cropped));
    EXPECT_TRUE(CellsAre(cropped, 10, 10, 3));
    // Nothing of the part cut off: the screen's outermost pixels are the outer cells'.
    for (int y = 3; y < H - 3; ++y) {
      if (y % (H / 10) < 3 || y % (H / 10) >= H / 10 - 3) continue;
      ASSERT_EQ(CellColour(0, y * 10 / H), cropped.pixels[size_t(y) * W]) << "(0, " << y << ")";
      ASSERT_EQ(CellColour(9, y * 10 / H), cropped.pixels[size_t(y) * W + W - 1]) << "(639, " << y << ")";
    }
    for (int x = 3; x < W - 3; ++x) {
      if (x % (W / 10) < 3 || x % (W / 10) >= W / 10 - 3) continue;
      ASSERT_EQ(CellColour(x * 10 / W, 0), cropped.pixels[size_t(x)]) << "(" << x << ", 0)";
      ASSERT_EQ(CellColour(x * 10 / W, 9), cropped.pixels[size_t(H - 1) * W + size_t(x)]) << "(" << x << ", 349)";
    }

    // Stretched, the whole picture is there: the part around the middle in colour 5.
    GifContents stretched;
    ASSERT_TRUE(Convert({"wide.png", "stretched.gif"}, stretched));
    const int edgeX = left * W / width - 3, edgeY = top * H / height - 3;
    for (int y = 0; y < H; y += 7) {
      for (int x = 0; x < W; x += 7) {
        if (x < edgeX || x >= W - edgeX || y < edgeY || y >= H - edgeY) {
          ASSERT_EQ(5, stretched.pixels[size_t(y) * W + size_t(x)]) << "(" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST_F(KroGifProgram, AGif89aWithItsOwnColourOrderComesOutInTheStandardOrder) {
  // Entry i of its table is the standard colour Order[i]; entry 7 is transparent.
  const uint8_t Order[8] = {15, 4, 0, 9, 6, 2, 13, 3};
  std::vector<uint8_t> table;
  for (uint8_t n : Order) table.insert(table.end(), StandardRgb[n], StandardRgb[n] + 3);
  std::vector<uint8_t> indices(size_t(W) * H), expected(size_t(W) * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const uint8_t index = uint8_t((x / 16 + y / 10) % 8);
      indices[size_t(y) * W + size_t(x)] = index;
      expected[size_t(y) * W + size_t(x)] = index == 7 ? 0 : Order[index];  // transparent shows black
    }
  }
  const Bytes file = EncodeGif89a(indices, W, H, table, 7);
  ASSERT_EQ("GIF89a", Text(Bytes(file.begin(), file.begin() + 6)));
  WriteFileBytes("new.gif", file);
  GifContents gif;
  ASSERT_TRUE(Convert({"new.gif", "old.gif"}, gif));
  EXPECT_TRUE(gif.pixels == expected);
}

TEST_F(KroGifProgram, ARefusedPictureLeavesTheOutputFileAsItWas) {
  WriteFileText("old.gif", "an older file");
  WriteFileText("broken.png", Text(EncodePicture(CellGrid(64, 48, 2, 2), ".png")).substr(0, 60));
  const KroGifResult run = RunKroGif({"broken.png", "old.gif"});
  EXPECT_EQ(KroGifFailed, run.exitCode);
  EXPECT_TRUE(run.err.starts_with("kro-gif: cannot read broken.png: ")) << run.err;
  EXPECT_EQ("an older file", Text(ReadFileBytes("old.gif")));
}

TEST_F(KroGifProgram, VerboseSaysInOneLineWhatWasWrittenFromWhat) {
  const ScreenPicture lake = MakeLandscape(1);
  WriteFileBytes("lake.png", EncodePicture(StandardRgbPicture(lake.pixels, W, H), ".png"));
  const std::set<uint8_t> used(lake.pixels.begin(), lake.pixels.end());
  WriteFileBytes("wide.jpg", EncodePicture(CellGrid(1600, 900, 4, 4), ".jpg[Q=90]"));
  struct Case {
    std::vector<std::string> words;
    std::string line;  // the whole of standard output; "" for the colours as counted below
  };
  const Case cases[] = {
      {{"-v", "lake.png", "lake.gif"},
       "kro-gif: wrote lake.gif from lake.png: PNG 640 x 350, taken pixel for pixel, " + std::to_string(used.size()) +
           " of the 16 colours\n"},
      {{"--verbose", "--crop", "--dither", "wide.jpg", "wide.gif"}, ""},
      {{"-v", "wide.jpg", "wide.gif"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    const KroGifResult run = RunKroGif(c.words);
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
    const GifContents gif = ReadGifContents(ReadFileBytes(c.words.back()));
    const std::set<uint8_t> colours(gif.pixels.begin(), gif.pixels.end());
    const bool crop = c.words[1] == "--crop";
    const std::string expected =
        !c.line.empty()
            ? c.line
            : "kro-gif: wrote wide.gif from wide.jpg: JPEG 1600 x 900, " +
                  std::string(crop ? "its middle 4:3 part scaled to 640 x 350, " : "stretched to 640 x 350, ") +
                  std::to_string(colours.size()) + " of the 16 colours" + (crop ? ", dithered" : "") + "\n";
    EXPECT_EQ(expected, run.out);
  }
}

struct OverInput {
  const char* what;
  const char* input;
  const char* output;  // the same file as the input, by that name or through a link
  bool putRight;       // written over (a 640 x 350 GIF); else refused, the file kept
};

TEST_F(KroGifProgram, WritesOverItsOwnInputOnlyToPutRightAScreenSizedGif) {
  const ScreenPicture picture = MakeLandscape(3);
  std::vector<uint8_t> indices(picture.pixels.size()), order(48);
  for (int n = 0; n < 16; ++n) std::copy_n(StandardRgb[15 - n], 3, order.begin() + 3 * n);  // the table reversed
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(15 - picture.pixels[i]);
  const Bytes painted = EncodeGif89a(indices, W, H, order, -1);
  const Bytes rose = EncodePicture(CellGrid(320, 240, 4, 4), ".png");
  const Bytes small = EncodeGif89a(std::vector<uint8_t>(size_t(320) * 240, 1), 320, 240, order, -1);
  WriteFileBytes("rose.png", rose);
  WriteFileBytes("small.gif", small);
  ASSERT_EQ(0, symlink("rose.png", "rose-link.png"));
  ASSERT_EQ(0, link("rose.png", "rose-hard.png"));
  const OverInput cases[] = {
      {"a PNG by its own name", "rose.png", "rose.png", false},
      {"a PNG through a symbolic link", "rose.png", "rose-link.png", false},
      {"a PNG through a hard link", "rose-hard.png", "rose.png", false},
      {"a GIF of another size", "small.gif", "small.gif", false},
      {"a painted 640 x 350 GIF", "painted.gif", "painted.gif", true},
  };
  for (const OverInput& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.input) == "painted.gif") WriteFileBytes("painted.gif", painted);
    const Bytes before = ReadFileBytes(c.input);
    const KroGifResult run = RunKroGif({c.input, c.output});
    if (c.putRight) {
      ASSERT_EQ(0, run.exitCode) << run.err;
      const GifContents gif = ReadGifContents(ReadFileBytes(c.output));
      EXPECT_EQ("GIF87a", gif.signature);
      EXPECT_TRUE(gif.pixels == picture.pixels) << "each pixel its colour number in the standard order";
    } else {
      EXPECT_EQ(KroGifFailed, run.exitCode);
      EXPECT_EQ(std::string("kro-gif: cannot write ") + c.output +
                    ": it is the picture being read (only a 640 x 350 GIF is put right in place)\n",
                run.err);
      EXPECT_TRUE(before == ReadFileBytes(c.input)) << "the picture as it was";
    }
  }
}

// As every file the programs write: a symbolic link followed and kept, the old file's
// permission bits kept, a name as long as the file system takes, and what a killed
// writer left beside the file removed.
TEST_F(KroGifProgram, TheGifIsPutInPlaceWholeAsTheProgramsPutTheirFiles) {
  WriteFileBytes("in.png", EncodePicture(CellGrid(64, 48, 2, 2), ".png"));
  WriteFileText("real.gif", "an older file");
  ASSERT_EQ(0, symlink("real.gif", "link.gif"));
  WriteFileText("private.gif", "an older private file");
  ASSERT_EQ(0, chmod("private.gif", 0600));
  const std::string longName = std::string(245, 'n') + ".gif";  // 249 bytes
  WriteFileText(".left.gif.kro-Ab12Cd", "what a writer killed half way left");
  for (const std::string& output :
       {std::string("link.gif"), std::string("private.gif"), longName, std::string("left.gif")}) {
    SCOPED_TRACE(output.substr(0, 20));
    const KroGifResult run = RunKroGif({"in.png", output});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("GIF87a", Text(ReadFileBytes(output)).substr(0, 6));
  }
  struct stat link = {}, real = {}, secret = {};
  ASSERT_EQ(0, lstat("link.gif", &link));
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
  ASSERT_EQ(0, stat("real.gif", &real));
  EXPECT_EQ("GIF87a", Text(ReadFileBytes("real.gif")).substr(0, 6)) << "the file it names is replaced";
  ASSERT_EQ(0, stat("private.gif", &secret));
  EXPECT_EQ(0600u, secret.st_mode & 07777);
  EXPECT_FALSE(FileExistsOnHost(".left.gif.kro-Ab12Cd"));
}

}  // namespace
