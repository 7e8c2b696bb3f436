/*
 * Supplies the input of the road tests and the results they expect, both built from the same
 * constants and the same list of strokes. The script builders turn the strokes into input lines,
 * while the tile functions apply them to pixels cut from the picture, so the expected tile is
 * worked out without running a program. The other functions compose the expected palette, listing
 * and screen, and check a bitmap file against a tile. The order of actions in a script and in the
 * tile functions must stay the same.
 */
#include "tests/e2e/road.h"

#include <cstdio>

#include "common/image_block.h"

namespace {

constexpr int CellSide = 2;  // a standard tile's cells in DABBLER: 2 x 2 screen pixels
constexpr int ColourCount = 16;
constexpr size_t TileBitmapBytes = 23058;

// The comments inside count cells from 1, but a pixel divided by CellSide gives an index from 0: x
// = 40 is index 20, the cell called 21. The colours build on each other: 7 + 5 = 12, then 12 + 1 =
// 13, so reordering strokes changes them.
std::vector<Stroke> MakeStrokes() {
  std::vector<Stroke> strokes(3);
  // Light red (12) across row 31, cells 21 to 51.
  strokes[0].steps.assign(5, ColourStep::Plus);
  // Moving 2 pixels at a time puts one point in each cell, so the line has no gaps.
  for (int x = 40; x <= 100; x += 2) strokes[0].points.push_back({x, 60});
  // Light magenta (13) down column 61, rows 11 to 41.
  strokes[1].steps = {ColourStep::RightButton};
  for (int y = 20; y <= 80; y += 2) strokes[1].points.push_back({121, y});
  // One click in yellow (14), the other way round the colours: 13 - 15 steps.
  strokes[2].steps.assign(15, ColourStep::Minus);
  strokes[2].points = {{151, 151}};
  return strokes;
}

// The right button steps forward like Plus. Adding 15 instead of subtracting 1 keeps the remainder
// from going negative: 0 becomes 15. Fifteen Minus steps from 13 pass through 0 and end at 14.
uint8_t Stepped(uint8_t colour, ColourStep step) {
  return uint8_t(step == ColourStep::Minus ? (colour + ColourCount - 1) % ColourCount : (colour + 1) % ColourCount);
}

}  // namespace

const std::vector<Stroke>& RoadStrokes() {
  static const std::vector<Stroke> strokes = MakeStrokes();
  return strokes;
}

TilePixels CapturedTile(const ScreenPicture& picture) {
  TilePixels tile = TileFromPicture(picture, CaptureLeft, CaptureTop);
  DrawBorder(tile, CaptureBorderColour);
  return tile;
}

// The colour carries over from one stroke to the next, as it does in the script. Mirroring comes
// last because the strokes are given in unmirrored positions.
TilePixels EditedTile(const ScreenPicture& picture) {
  TilePixels tile = CapturedTile(picture);
  uint8_t colour = DabblerStartColour;
  for (const Stroke& stroke : RoadStrokes()) {
    for (ColourStep step : stroke.steps) colour = Stepped(colour, step);
    for (auto [x, y] : stroke.points) tile.Set(x / CellSide, y / CellSide, colour);
  }
  Mirror(tile);
  return tile;
}

std::string SnappoScript(const std::string& gifName, const std::string& frameShot) {
  std::string script = "# SNAPPO: the file name at the prompt, the frame placed, nudged and captured\n";
  script += "type " + gifName + "\nkey enter\n";
  script += "mouse " + std::to_string(CaptureMouseX) + " " + std::to_string(CaptureMouseY) + "\n";
  for (const char* key = CaptureNudgeKeys; *key != 0; ++key) script += std::string("key ") + *key + "\n";
  // The shot comes before space, while the nudged frame is still on the screen.
  if (!frameShot.empty()) script += "shot " + frameShot + "\n";
  script += "key space\nkey esc\n";
  return script;
}

std::string DabblerScript(const std::string& editShot) {
  std::string script = "# DABBLER: strokes dragged with the left button, colours stepped, mirror, save\n";
  for (const Stroke& stroke : RoadStrokes()) {
    for (ColourStep step : stroke.steps) {
      script += step == ColourStep::Plus    ? "key +\n"
                : step == ColourStep::Minus ? "key -\n"
                                            : "press right\nrelease right\n";
    }
    // The pointer is placed before the button goes down, so the loop below starts at the second
    // point; a one-point stroke becomes a plain click. Every stroke needs at least one point.
    script += "mouse " + std::to_string(stroke.points[0].first) + " " + std::to_string(stroke.points[0].second) + "\n";
    script += "press left\n";
    for (size_t i = 1; i < stroke.points.size(); ++i) {
      script +=
          "mouse " + std::to_string(stroke.points[i].first) + " " + std::to_string(stroke.points[i].second) + "\n";
    }
    script += "release left\n";
  }
  if (!editShot.empty()) script += "mouse 600 200\nshot " + editShot + "\n";
  script += "key r\nkey q\n";
  return script;
}

std::string StandardPaletteListing() {
  // Levels of the colour table's components 00, 55, AA, FF: the top two bits with 1 and 2
  // exchanged.
  static const int Levels[16][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1},
                                    {1, 2, 0}, {1, 1, 1}, {2, 2, 2}, {2, 2, 3}, {2, 3, 2}, {2, 3, 3},
                                    {3, 2, 2}, {3, 2, 3}, {3, 3, 2}, {3, 3, 3}};
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Entry 6 gives "6 1 2 0" with a carriage return and line feed.
    text += std::to_string(i) + " " + std::to_string(Levels[i][0]) + " " + std::to_string(Levels[i][1]) + " " +
            std::to_string(Levels[i][2]) + "\r\n";
  }
  return text;
}

std::vector<uint8_t> ShowScreen(const TilePixels& tile) {
  std::vector<uint8_t> screen(size_t(PictureWidth) * PictureHeight, 0);
  for (int y = 0; y < tile.height; ++y) {
    for (int x = 0; x < tile.width; ++x) screen[size_t(y) * PictureWidth + size_t(x)] = tile.At(x, y);
  }
  return screen;
}

// Keeps the low 16 bits of the byte sum: 300 bytes of 255 add up to 76500, which gives 10964.
uint16_t Checksum(const Bytes& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return uint16_t(sum);
}

// The listing of a library that holds one tile in slot 1.
std::string OneTileListing(const std::string& name, uint32_t clen, uint16_t checksum) {
  char line[128];
  std::string text =
      "Num  Name       Start   Clen    Rlen    Chk\r\n---  --------   ------  ------  ------  ------\r\n";
  std::snprintf(line, sizeof line, "  1  %-9s%8u%8u%8u%8u\r\n", name.c_str(), LibraryIndexBytes, clen, TileBlockLength,
                unsigned(checksum));
  text += line;
  text += "--------           ------  ------\r\n";
  // With a single entry the totals repeat its own two lengths.
  std::snprintf(line, sizeof line, "%8d%s%6u%8u\r\n\r\n", 1, "           ", clen, TileBlockLength);
  text += line;
  // The ratio is the stored length as a share of the full one, so a stream half as long gives
  // 50.00%, and smaller means better packed.
  std::snprintf(line, sizeof line, "Compression ratio: %.2f%%\r\n", 100.0 * clen / TileBlockLength);
  return text + line;
}

// PICPAK's output after its banner line and the empty line that follows it.
std::string AfterBanner(const std::string& out) {
  const size_t end = out.find("\r\n\r\n");
  // Output without an empty line comes back marked, so a comparison fails and still shows the
  // text.
  return end == std::string::npos ? "(no banner) " + out : out.substr(end + 4);
}

::testing::AssertionResult BitmapShowsTile(const Bytes& file, const TilePixels& expected) {
  if (file.size() != TileBitmapBytes) return ::testing::AssertionFailure() << "bitmap of " << file.size() << " bytes";
  BitmapFile bitmap;
  ::testing::AssertionResult read = ReadBitmap(file, bitmap);
  if (!read) return read;
  for (int n = 0; n < 256; ++n) {
    // Entries from 16 up must repeat entry 0.
    const uint8_t* want = n < 16 ? BitmapRgb[n] : BitmapRgb[0];
    if (bitmap.table[n][0] != want[0] || bitmap.table[n][1] != want[1] || bitmap.table[n][2] != want[2]) {
      return ::testing::AssertionFailure() << "colour table entry " << n << " is " << int(bitmap.table[n][0]) << ", "
                                           << int(bitmap.table[n][1]) << ", " << int(bitmap.table[n][2]);
    }
  }
  // Each pixel must show, through the table, the bitmap RGB of the expected colour number.
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      // Colours are compared, not indexes, so a pixel stored as 16 would pass for colour 0.
      const uint8_t* shown = bitmap.table[bitmap.pixels.At(x, y)];
      const uint8_t* want = BitmapRgb[expected.At(x, y)];
      if (shown[0] != want[0] || shown[1] != want[1] || shown[2] != want[2]) {
        return ::testing::AssertionFailure()
               << "bitmap (" << x << ", " << y << "): expected colour " << int(expected.At(x, y))
               << ", got table entry " << int(bitmap.pixels.At(x, y));
      }
    }
  }
  return ::testing::AssertionSuccess();
}
