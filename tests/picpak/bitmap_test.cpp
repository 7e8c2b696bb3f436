// TOBMP and WriteBitmap: bitmap files byte for byte, read back by ImageMagick, the export
// directory through drive D, and names from the library that must not pick a path.
#include "picpak/bitmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/picpak/viewing_fixture.h"

namespace {

namespace fs = std::filesystem;

// The file for a W x H picture given by `rule`, from the documented layout.
Bytes ExpectedBitmap(int w, int h, const PixelRule& rule) {
  // Each row takes the width rounded up to a multiple of 4, the row alignment of the BMP format:
  // 181 gives 184, 33 gives 36, and 4 stays 4.
  const int p = (w + 3) / 4 * 4;
  // The pixels start after a 14-byte file header, a 12-byte info header and 256 palette entries of
  // 3 bytes: 14 + 12 + 768 = 794. The zero fill supplies the reserved fields, the palette entries
  // from 16 up and the row padding, so none of these is set below.
  Bytes file(794 + size_t(h) * size_t(p), 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe(file, 2, uint32_t(file.size()), 4);
  PutLe(file, 10, 794, 4);
  // An info header of 12 bytes is the old core form, in which width, height, planes and bits per
  // pixel are 2-byte fields and a palette entry has no fourth byte.
  PutLe(file, 14, 12, 4);
  PutLe(file, 18, uint32_t(w), 2);
  PutLe(file, 20, uint32_t(h), 2);
  PutLe(file, 22, 1, 2);
  PutLe(file, 24, 8, 2);
  for (int n = 0; n < 16; ++n) {
    // The file stores blue, green, red, while BitmapRgb holds red, green, blue, so the indexes run
    // backwards.
    file[26 + 3 * n] = BitmapRgb[n][2];
    file[26 + 3 * n + 1] = BitmapRgb[n][1];
    file[26 + 3 * n + 2] = BitmapRgb[n][0];
  }
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;  // bottom row first
    for (int x = 0; x < w; ++x) file[794 + size_t(row) * size_t(p) + size_t(x)] = rule(x, y);
  }
  return file;
}

struct ExportDir {
  ExportDir() : path(dir.path + "/drive_d/forge/oakgate/bmps") {
    fs::create_directories(path);
    ::setenv("KRO_DRIVE_D", (dir.path + "/drive_d").c_str(), 1);
  }
  ~ExportDir() { ::unsetenv("KRO_DRIVE_D"); }
  // Sorted, because a directory iterator gives no fixed order. Subdirectories are listed too,
  // which the tests use to see that a planted directory is still there.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Must stay declared before `path`, whose initializer reads dir.path; members are built in the
  // order of declaration.
  ScratchDir dir;
  std::string path;
};

const char* const SendingLine = "Sending bmp's to: d:\\forge\\oakgate\\bmps\\\r\n";

TEST(ToBmp, SevenTilesGiveSevenBitmapsByteForByte) {
  ExportDir out;
  // Eight slots with the third unused: the expected names still run from T1 to T7 without a gap.
  WriteFileBytes("resource.002", TileLibrary({true, true, false, true, true, true, true, true}));
  ProgramRun run = Headless({"tobmp"}, "");  // no key is awaited
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(BannerLines) + SendingLine);
  EXPECT_EQ(out.Files(),
            (std::vector<std::string>{"T1.BMP", "T2.BMP", "T3.BMP", "T4.BMP", "T5.BMP", "T6.BMP", "T7.BMP"}));
  for (int k = 1; k <= 7; ++k) {
    Bytes file = ReadFileBytes(out.path + "/T" + std::to_string(k) + ".BMP");
    // 794 + 121 rows * 184 bytes = 23058.
    ASSERT_EQ(file.size(), 23058u);
    EXPECT_EQ(file, ExpectedBitmap(181, 121, TileRule(k))) << "T" << k;
    for (int row = 0; row < 121; ++row) {
      for (int pad = 181; pad < 184; ++pad) ASSERT_EQ(file[794 + size_t(row) * 184 + size_t(pad)], 0);
    }
  }
}

// TOBMP shows nothing to anyone and waits for nothing: with the window backend it opens no
// window, so it runs with no display and no input script, writing the same bitmaps.
TEST(ToBmp, RunsWithoutADisplayOrAScript) {
  ExportDir out;
  WriteFileBytes("resource.002", TileLibrary(Used(3)));
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  PcOptions options;
  options.video = "window";
  ProgramRun run = Picpak({"TOBMP"}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(BannerLines) + SendingLine);
  EXPECT_EQ(run.err, "");
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(ReadFileBytes(out.path + "/T" + std::to_string(k) + ".BMP"), ExpectedBitmap(181, 121, TileRule(k)));
  }
}

TEST(ToBmp, AnEmptyLibraryWritesNothingAndAnOldBitmapIsReplaced) {
  ExportDir out;
  WriteFileBytes("resource.002", Bytes(2850, 0));
  ProgramRun run = Headless({"TOBMP"}, "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(BannerLines) + SendingLine);
  EXPECT_TRUE(out.Files().empty());

  // The old file is longer than the 23058 bytes of a new bitmap, so one that was overwritten
  // without being cut would keep a tail and fail the comparison.
  WriteFileBytes(out.path + "/SPIDER.BMP", Bytes(30000, 1));
  WriteFileBytes("resource.002", LibraryFile({Stored("SPIDER", TileOf(4))}));
  EXPECT_EQ(Headless({"TOBMP"}, "").exitCode, 0);
  EXPECT_EQ(ReadFileBytes(out.path + "/SPIDER.BMP"), ExpectedBitmap(181, 121, TileRule(4)));
}

TEST(ToBmp, ImageMagickReadsTheBitmapsAsTheTilesColours) {
  if (!FileExistsOnHost("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick (Debian imagemagick) is not installed";
  ExportDir out;
  WriteFileBytes("resource.002", TileLibrary(Used(2)));
  ASSERT_EQ(Headless({"TOBMP"}, "").exitCode, 0);
  for (int k = 1; k <= 2; ++k) {
    std::string bmp = out.path + "/T" + std::to_string(k) + ".BMP";
    // The converted picture goes beside drive_d, outside the export directory.
    std::string ppm = out.dir.path + "/t.ppm";
    // With 8 bits per sample each pixel is exactly three bytes in the PPM, which the indexing
    // below relies on.
    ASSERT_EQ(std::system(("/usr/bin/convert '" + bmp + "' -depth 8 '" + ppm + "'").c_str()), 0);
    Bytes image = ReadFileBytes(ppm);
    // The header is 3 + 8 + 4 = 15 bytes: "P6", "181 121" and "255", each with its line feed.
    std::string head(image.begin(), image.begin() + 15);
    ASSERT_EQ(head, "P6\n181 121\n255\n");
    PixelRule rule = TileRule(k);
    for (int y = 0; y < 121; ++y) {
      for (int x = 0; x < 181; ++x) {
        // PPM rows run from the top and have no padding, so pixel (x, y) is 3 * (y * 181 + x)
        // bytes after the header, unlike in the bitmap.
        const uint8_t* px = image.data() + 15 + 3 * (size_t(y) * 181 + size_t(x));
        const uint8_t* want = BitmapRgb[rule(x, y)];
        ASSERT_TRUE(px[0] == want[0] && px[1] == want[1] && px[2] == want[2])
            << "T" << k << " (" << x << ", " << y << "): expected colour " << int(rule(x, y)) << ", got RGB "
            << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
      }
    }
  }
}

TEST(ToBmp, ANameThatCouldPickAPathIsSkippedWithItsSlot) {
  ExportDir out;
  fs::create_directories(out.path + "/sub");
  // Slots 2 to 7 each hold something refused: a slash, a backslash, a colon, two dots alone or
  // inside a name, or a control character. The good names in the first and last slots show that a
  // refusal does not end the run.
  std::vector<FixtureSlot> slots = {Stored("OK1", TileOf(1)),  Stored("SUB/X", TileOf(2)), Stored("..", TileOf(3)),
                                    Stored("A\\B", TileOf(4)), Stored("C:X", TileOf(5)),   Stored("\x01Z", TileOf(6)),
                                    Stored("X..Y", TileOf(7)), Stored("OK2", TileOf(8))};
  WriteFileBytes("resource.002", LibraryFile(slots));
  ProgramRun run = Headless({"TOBMP"}, "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string expected = std::string(BannerLines) + SendingLine;
  for (int slot = 2; slot <= 7; ++slot)
    expected += "Slot " + std::to_string(slot) + ": its name cannot be a file name; no bitmap written.\r\n";
  EXPECT_EQ(run.out, expected);
  // Capitals sort before small letters, so "sub" comes last.
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"OK1.BMP", "OK2.BMP", "sub"}));
  EXPECT_TRUE(fs::is_empty(out.path + "/sub"));
  EXPECT_EQ(ReadFileBytes(out.path + "/OK2.BMP"), ExpectedBitmap(181, 121, TileRule(8)));
  // Nothing was written above the export directory either.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path + "/.."), fs::directory_iterator()), 1);
}

TEST(ToBmp, AMissingExportDirectoryIsTheRunTimeErrorStop) {
  ScratchDir dir;
  WriteFileBytes("resource.002", TileLibrary(Used(2)));
  ::unsetenv("KRO_DRIVE_D");
  ProgramRun run = Headless({"TOBMP"}, "");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Runtime error 3: path not found (d:\\forge\\oakgate\\bmps\\T1.BMP)\n");
  ::setenv("KRO_DRIVE_D", dir.path.c_str(), 1);  // mapped, but the directories are not there
  // The second run has a drive D but no export path below it, and must stop with the same error
  // number.
  run = Headless({"TOBMP"}, "");
  ::unsetenv("KRO_DRIVE_D");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(ReadFileBytes("resource.002"), TileLibrary(Used(2)));
}

TEST(ToBmp, BitmapsGoInSlotOrderAndThoseWrittenStayAfterAFailure) {
  ExportDir out;
  fs::create_directories(out.path + "/T3.BMP");  // a directory where T3's bitmap would go
  WriteFileBytes("resource.002", TileLibrary(Used(5)));
  ProgramRun run = Headless({"TOBMP"}, "");
  // A directory in the way gives error 5, access denied, and not the 3 of a missing path; the exit
  // code is the error number.
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "Runtime error 5: file access denied (d:\\forge\\oakgate\\bmps\\T3.BMP)\n");
  // T3.BMP here is the planted directory. That T4 and T5 are absent shows that the run stopped at
  // the first failure.
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"T1.BMP", "T2.BMP", "T3.BMP"}));
  EXPECT_EQ(ReadFileBytes(out.path + "/T2.BMP"), ExpectedBitmap(181, 121, TileRule(2)));
}

// WriteBitmap on its own: rectangles of several widths from a screen set pixel by pixel.
PixelRule Checks() {
  // Neighbours differ in both directions, by 3 across and 5 down (modulo 16), so a picture shifted
  // by one pixel or stored upside down does not match.
  return [](int x, int y) { return uint8_t((x * 3 + y * 5) % 16); };
}

// Runs as the program's body under RunCaptured. The pattern covers 40 x 20 pixels, more than any
// rectangle written, so a row that ran on past its right edge would put pattern colours where zero
// padding belongs.
int DrawAndWrite(Pc& pc) {
  EnterGraphics(pc, "");
  PixelRule rule = Checks();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) PlotPixel(pc, 100 + x, 50 + y, rule(x, y));
  // Both corners belong to the rectangle, hence the - 1: width 33 covers columns 100 to 132, and
  // rows 50 to 56 make 7.
  for (int w : {1, 2, 3, 4, 5, 8, 9, 12, 33}) WriteBitmap(pc, 100, 50, 100 + w - 1, 50 + 6, "W" + std::to_string(w));
  WriteBitmap(pc, 100, 50, 100, 50, "ONE");
  LeaveGraphics(pc);
  return 0;
}

TEST(WriteBitmap, RowsArePaddedWithZerosToAMultipleOf4) {
  ExportDir out;
  PcOptions options;
  options.video = "headless";
  ProgramRun run = RunCaptured(DrawAndWrite, {"picpak"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (int w : {1, 2, 3, 4, 5, 8, 9, 12, 33}) {
    Bytes file = ReadFileBytes(out.path + "/W" + std::to_string(w) + ".BMP");
    // Width 4 needs no padding and gives 794 + 7 * 4 = 822 bytes; width 5 is padded to 8 and gives
    // 850.
    EXPECT_EQ(file.size(), 794u + 7u * ((unsigned(w) + 3) / 4 * 4)) << w;
    EXPECT_EQ(file, ExpectedBitmap(w, 7, Checks())) << "width " << w;
  }
  EXPECT_EQ(ReadFileBytes(out.path + "/ONE.BMP"), ExpectedBitmap(1, 1, Checks()));
}

}  // namespace
