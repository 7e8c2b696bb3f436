// The README's batch loop, taken from the README itself and run by bash with the built
// programs on the PATH, over a folder a user might have: pictures of several formats, one
// named with a blank, two whose names share their first 8 characters, a damaged one and
// a text file. Each picture gets its line (added, replaced, not grabbed or not added); the
// library holds the right tiles, and the bitmaps are written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "tests/e2e/process.h"
#include "tests/e2e/road.h"
#include "tests/kro_gif/picture_files.h"

namespace {

constexpr int W = 640, H = 350;

// The indented block that begins with `first` (its indentation taken off), "" if none.
std::string ReadmeBlock(const std::string& first) {
  std::ifstream in(KRO_README_PATH);
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "    " + first) inside = true;
    if (!inside) continue;
    if (!line.empty() && !line.starts_with("    ")) break;
    block += (line.empty() ? line : line.substr(4)) + "\n";
  }
  return block;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

TilePixels TopLeftTile(const std::vector<uint8_t>& colours) {
  ScreenPicture picture;
  picture.pixels = colours;
  TilePixels tile = TileFromPicture(picture, 0, 0);
  DrawBorder(tile, CaptureBorderColour);
  return tile;
}

TEST(ReadmeBatchLoop, ReportsEveryPictureNotGrabbedOrAddedAndStoresTheRest) {
  const std::string loop = ReadmeBlock("export KRO_VIDEO=headless");
  ASSERT_NE(std::string::npos, loop.find("kro-gif")) << "the README's batch loop:\n" << loop;
  ScratchDir dir;
  std::filesystem::create_directory("pictures");
  const ScreenPicture castle = MakeLandscape(0), first = MakeLandscape(1);
  const RgbPicture cells = CellGrid(W, H, 8, 4);
  std::vector<uint8_t> cellColours(size_t(W) * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) cellColours[size_t(y) * W + size_t(x)] = CellColour(x * 8 / W, y * 4 / H);
  }
  WriteFileBytes("pictures/Castle Gate.png", EncodePicture(StandardRgbPicture(castle.pixels, W, H), ".png"));
  WriteFileBytes("pictures/lake.jpg", EncodePicture(CellGrid(800, 600, 4, 4), ".jpg[Q=90]"));
  WriteFileBytes("pictures/landscape1.png", EncodePicture(StandardRgbPicture(first.pixels, W, H), ".png"));
  WriteFileBytes("pictures/landscape2.bmp", EncodePicture(cells, ".bmp"));
  const Bytes png = EncodePicture(CellGrid(64, 48, 2, 2), ".png");
  WriteFileBytes("pictures/broken.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)));
  WriteFileText("pictures/notes.txt", "not a picture\n");

  const char* path = std::getenv("PATH");
  const std::string bin = std::filesystem::path(ProgramPath("kro-gif")).parent_path().string();
  const ProcessResult run =
      RunProcess({"/bin/bash", "-c", loop}, {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}}, "", 600);
  ASSERT_EQ(0, run.exitCode) << run.Describe();

  const std::set<std::string> reported = Lines(run.err);
  const std::set<std::string> expected = {
      "kro-gif: cannot read pictures/broken.png: the file is damaged or cut short (vipspng: libpng read error)",
      "not grabbed: pictures/broken.png",
      "kro-gif: cannot read pictures/notes.txt: not a picture in a format read here (PNG, JPEG, GIF, BMP, WebP, TIFF)",
      "not grabbed: pictures/notes.txt",
      "replaced: LANDSCAP by pictures/landscape2.bmp",
  };
  EXPECT_EQ(expected, reported) << run.err;
  // The pictures that made it, a line each; with the lines above every picture has one.
  const std::set<std::string> added = {
      "added: CASTLE_G from pictures/Castle Gate.png",
      "added: LAKE from pictures/lake.jpg",
      "added: LANDSCAP from pictures/landscape1.png",
  };
  std::set<std::string> told;  // standard output also has TOBMP's text at the end
  for (const std::string& line : Lines(run.out)) {
    if (line.starts_with("added: ")) told.insert(line);
  }
  EXPECT_EQ(added, told) << run.out;

  // The library: the picture named with a blank under CASTLE_G, the JPEG, and the second
  // of the two LANDSCAP pictures.
  const ProcessResult list = RunProcess({ProgramPath("picpak"), "LIST"});
  for (const char* name : {" CASTLE_G ", " LAKE ", " LANDSCAP "}) {
    EXPECT_NE(std::string::npos, list.out.find(name)) << name << " in\n" << list.out;
  }
  EXPECT_NE(std::string::npos, list.out.find("\r\n       3           ")) << "three entries in\n" << list.out;
  for (auto [name, colours] :
       {std::pair{"CASTLE_G", &castle.pixels}, std::pair{"LANDSCAP", &std::as_const(cellColours)}}) {
    ASSERT_EQ(0, RunProcess({ProgramPath("picpak"), "EXTRACT", name}).exitCode);
    EXPECT_EQ(HexBytes(EncodeBlock(TopLeftTile(*colours)), 11138),
              HexBytes(ReadFileBytes(std::string(name) + ".OUT"), 11138))
        << name;
  }
  EXPECT_TRUE(BitmapShowsTile(ReadFileBytes("export/forge/oakgate/bmps/CASTLE_G.BMP"), TopLeftTile(castle.pixels)));
  EXPECT_TRUE(FileExistsOnHost("export/forge/oakgate/bmps/LAKE.BMP"));
}

}  // namespace
