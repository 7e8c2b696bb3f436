// The road of one picture through the three programs, run as processes with the headless
// backend: a GIF87a landscape into SNAPPO, the captured tile retouched in DABBLER, then
// PICPAK's ADD, LIST, EXTRACT, SHOW and TOBMP. At every stop the files are compared byte
// for byte, the screens pixel by pixel, with what the user's actions should have made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/image_block.h"
#include "tests/e2e/process.h"
#include "tests/e2e/road.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

constexpr double ProgramSeconds = 120;  // a sanitizer build decodes a picture in a few seconds

// Runs one of the programs headless in the current directory with `script` as its input.
ProcessResult RunHeadless(const std::string& program, const std::vector<std::string>& words,
                          const std::string& script = "", const EnvironmentList& extra = {}) {
  static int runs = 0;
  const std::string scriptName =
      std::filesystem::current_path().string() + "/" + program + "-" + std::to_string(++runs) + ".script";
  WriteFileText(scriptName, script);
  std::vector<std::string> argv{ProgramPath(program)};
  argv.insert(argv.end(), words.begin(), words.end());
  EnvironmentList environment{{"KRO_VIDEO", "headless"}, {"KRO_INPUT", scriptName}};
  environment.insert(environment.end(), extra.begin(), extra.end());
  return RunProcess(argv, environment, "", ProgramSeconds);
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

::testing::AssertionResult ShotMatches(const std::string& file, const std::vector<uint8_t>& expected) {
  ScreenColoursGrid got;
  ::testing::AssertionResult loaded = LoadShot(file, got);
  if (!loaded) return loaded;
  return SameScreen(expected, got);
}

// The picture with the frame over it: the framed area in every colour XOR 7.
std::vector<uint8_t> FramedScreen(const ScreenPicture& picture) {
  std::vector<uint8_t> screen = picture.pixels;
  for (int y = CaptureTop; y < CaptureTop + TileHeight; ++y) {
    for (int x = CaptureLeft; x < CaptureLeft + TileWidth; ++x) screen[size_t(y) * PictureWidth + size_t(x)] ^= 7;
  }
  return screen;
}

TEST(HeadlessRoad, OnePictureFromGifThroughEditorIntoLibraryAndBitmap) {
  ScratchDir scratch;
  const ScreenPicture picture = MakeLandscape();
  ASSERT_EQ("", WriteGif87a(RoadGifName, picture));
  ScreenPicture inFile;
  ASSERT_EQ("", ReadGif(RoadGifName, inFile));
  ASSERT_TRUE(inFile.pixels == picture.pixels) << "the GIF's pixels, as giflib reads them, are the picture's";
  ASSERT_EQ("GIF87a", Text(ReadFileBytes(RoadGifName)).substr(0, 6));

  // 1-2. SNAPPO reads the picture, the user frames an area and captures it.
  ProcessResult snappo = RunHeadless("snappo", {}, SnappoScript(RoadGifName, "frame.png"));
  ASSERT_EQ(0, snappo.exitCode) << snappo.Describe();
  EXPECT_TRUE(snappo.err.ends_with("11138\n")) << "ESC reports the block size: " << snappo.err;
  EXPECT_EQ(StandardPaletteListing(), Text(ReadFileBytes("PAL.TXT")));
  EXPECT_TRUE(ShotMatches("frame.png", FramedScreen(picture))) << "the frame over the picture";
  const Bytes captured = ReadFileBytes(CaptureFileName);
  ASSERT_EQ(TileBlockLength, captured.size());
  TilePixels capturedTile;
  ASSERT_TRUE(DecodeBlock(captured, capturedTile));
  EXPECT_TRUE(SameTile(CapturedTile(picture), capturedTile)) << "SNAPPO.DAT against the GIF's area with its border";
  EXPECT_EQ(HexBytes(EncodeBlock(CapturedTile(picture))), HexBytes(captured));

  // 3. DABBLER: strokes of three colours, mirrored, saved with Q.
  ProcessResult dabbler = RunHeadless("dabbler", {CaptureFileName}, DabblerScript());
  ASSERT_EQ(0, dabbler.exitCode) << dabbler.Describe();
  const Bytes edited = ReadFileBytes(CaptureFileName);
  ASSERT_EQ(TileBlockLength, edited.size());
  TilePixels editedTile;
  ASSERT_TRUE(DecodeBlock(edited, editedTile));
  const TilePixels expected = EditedTile(picture);
  ASSERT_TRUE(SameTile(expected, editedTile)) << "SNAPPO.DAT after DABBLER";
  EXPECT_EQ(EncodeBlock(expected), edited) << "the block bytes, unused bits and trailer included";

  // 4. PICPAK ADD, then LIST shows the one entry with its stream length and checksum.
  ProcessResult add = RunHeadless("picpak", {"ADD", CaptureFileName});
  ASSERT_EQ(0, add.exitCode) << add.Describe();
  EXPECT_EQ("Adding SNAPPO\r\n", AfterBanner(add.out));
  const Bytes library = ReadFileBytes("resource.002");
  ASSERT_GT(library.size(), LibraryIndexBytes);
  const uint32_t clen = uint32_t(library.size() - LibraryIndexBytes);
  EXPECT_LT(clen, TileBlockLength) << "the retouched capture compresses";
  ProcessResult list = RunHeadless("picpak", {"LIST"});
  ASSERT_EQ(0, list.exitCode) << list.Describe();
  EXPECT_EQ(OneTileListing(TileName, clen, Checksum(edited)), AfterBanner(list.out));

  // EXTRACT gives back the very bytes that were added.
  ProcessResult extract = RunHeadless("picpak", {"EXTRACT", "snappo"});
  ASSERT_EQ(0, extract.exitCode) << extract.Describe();
  EXPECT_EQ("Extracted to SNAPPO.OUT\r\n", AfterBanner(extract.out));
  EXPECT_EQ(edited, ReadFileBytes("SNAPPO.OUT"));

  // 5. SHOW draws it at the top left until a key; TOBMP writes its bitmap.
  ProcessResult show = RunHeadless("picpak", {"SHOW", "snappo"}, "shot show.png\nkey space\n");
  ASSERT_EQ(0, show.exitCode) << show.Describe();
  EXPECT_TRUE(ShotMatches("show.png", ShowScreen(expected))) << "SHOW's screen";

  std::filesystem::create_directories("d/forge/oakgate/bmps");
  ProcessResult tobmp = RunHeadless("picpak", {"TOBMP"}, "", {{"KRO_DRIVE_D", scratch.path + "/d"}});
  ASSERT_EQ(0, tobmp.exitCode) << tobmp.Describe();
  EXPECT_EQ("Sending bmp's to: d:\\forge\\oakgate\\bmps\\\r\n", AfterBanner(tobmp.out));
  EXPECT_TRUE(BitmapShowsTile(ReadFileBytes("d/forge/oakgate/bmps/SNAPPO.BMP"), expected));
}

// The README's batch conversion: the top left tile of each of several pictures grabbed by
// a script, stored under the picture's name, and all exported in one TOBMP.
TEST(HeadlessRoad, BatchConversionOfSeveralPictures) {
  ScratchDir scratch;
  constexpr int Pictures = 3;
  std::filesystem::create_directories("pictures");
  for (int v = 0; v < Pictures; ++v) {
    ASSERT_EQ("", WriteGif87a("pictures/VIEW" + std::to_string(v) + ".gif", MakeLandscape(v)));
  }
  std::filesystem::create_directories("d/forge/oakgate/bmps");
  for (int v = 0; v < Pictures; ++v) {
    const std::string name = "VIEW" + std::to_string(v);
    ProcessResult grab =
        RunHeadless("snappo", {}, "type pictures/" + name + ".gif\nkey enter\nmouse 0 0\nkey space\nkey esc\n");
    ASSERT_EQ(0, grab.exitCode) << grab.Describe();
    std::filesystem::rename(CaptureFileName, name + ".DAT");
    ProcessResult add = RunHeadless("picpak", {"ADD", name + ".DAT"});
    ASSERT_EQ("Adding " + name + "\r\n", AfterBanner(add.out));
  }
  ProcessResult tobmp = RunHeadless("picpak", {"TOBMP"}, "", {{"KRO_DRIVE_D", scratch.path + "/d"}});
  ASSERT_EQ(0, tobmp.exitCode) << tobmp.Describe();
  for (int v = 0; v < Pictures; ++v) {
    TilePixels expected = TileFromPicture(MakeLandscape(v), 0, 0);
    DrawBorder(expected, CaptureBorderColour);
    EXPECT_TRUE(BitmapShowsTile(ReadFileBytes("d/forge/oakgate/bmps/VIEW" + std::to_string(v) + ".BMP"), expected))
        << "VIEW" << v;
  }
}

}  // namespace
