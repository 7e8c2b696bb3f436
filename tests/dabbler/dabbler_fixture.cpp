#include "tests/dabbler/dabbler_fixture.h"

#include <filesystem>

#include "dabbler/dabbler.h"

namespace {

int PlaneBytes(int width) { return (width + 7) / 8; }

size_t PixelByte(const Bytes& block, int x, int y, int plane) {
  int pr = PlaneBytes(BlockWidth(block));
  return 4 + size_t(y) * 4 * size_t(pr) + size_t(plane) * size_t(pr) + size_t(x / 8);
}

}  // namespace

Bytes MakeBlock(int width, int height, ColourFn colour) {
  int pr = PlaneBytes(width);
  Bytes block(6 + size_t(height) * 4 * size_t(pr), 0);
  block[0] = uint8_t(width - 1);
  block[1] = uint8_t((width - 1) >> 8);
  block[2] = uint8_t(height - 1);
  block[3] = uint8_t((height - 1) >> 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t c = colour(x, y);
      for (int plane = 0; plane < 4; ++plane) {
        if ((c >> (3 - plane)) & 1) block[PixelByte(block, x, y, plane)] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return block;
}

int BlockWidth(const Bytes& block) { return (block[0] | (block[1] << 8)) + 1; }
int BlockHeight(const Bytes& block) { return (block[2] | (block[3] << 8)) + 1; }

uint8_t BlockPixel(const Bytes& block, int x, int y) {
  uint8_t c = 0;
  for (int plane = 0; plane < 4; ++plane) {
    int bit = (block[PixelByte(block, x, y, plane)] >> (7 - x % 8)) & 1;
    c = uint8_t(c | (bit << (3 - plane)));
  }
  return c;
}

uint8_t TilePattern(int x, int y) { return uint8_t((x * 7 + y * 3 + (x * y) / 11) % 16); }
uint8_t Black(int, int) { return 0; }
Bytes StandardTile() { return MakeBlock(181, 121, TilePattern); }

uint8_t SpriteColour(int record, int i, int j) { return uint8_t((record + 2 * i + 3 * j) % 16); }

Bytes SpriteFile(int records, int extra) {
  Bytes file;
  for (int n = 1; n <= records; ++n) {
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 18; ++j) file.push_back(SpriteColour(n, i, j));
    }
  }
  file.insert(file.end(), size_t(extra), uint8_t(5));
  return file;
}

ProgramRun RunDabbler(const std::vector<std::string>& args, const std::vector<std::string>& script,
                      PcOptions options, const std::string& input) {
  std::string scriptPath = (std::filesystem::current_path() / "dabbler-script.txt").string();
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteFileText(scriptPath, text);
  options.video = "headless";
  options.inputScript = scriptPath.c_str();
  std::vector<std::string> argv = {"dabbler"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCaptured(DabblerRun, argv, options, input);
}

std::string MouseToCell(int c, int r, int cellWidth, int cellHeight) {
  return "mouse " + std::to_string((c - 1) * cellWidth + cellWidth / 2) + " " +
         std::to_string((r - 1) * cellHeight + cellHeight / 2);
}

std::string FirstDifference(const Bytes& expected, const Bytes& got) {
  if (got.size() < 4) return "got " + std::to_string(got.size()) + " bytes";
  if (expected.size() != got.size()) {
    return "length: expected " + std::to_string(expected.size()) + ", got " + std::to_string(got.size());
  }
  if (BlockWidth(expected) != BlockWidth(got) || BlockHeight(expected) != BlockHeight(got)) {
    return "header: expected " + HexBytes(Bytes(expected.begin(), expected.begin() + 4)) + ", got " +
           HexBytes(Bytes(got.begin(), got.begin() + 4));
  }
  for (int y = 0; y < BlockHeight(got); ++y) {
    for (int x = 0; x < BlockWidth(got); ++x) {
      if (BlockPixel(expected, x, y) != BlockPixel(got, x, y)) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
               std::to_string(BlockPixel(expected, x, y)) + ", got " + std::to_string(BlockPixel(got, x, y));
      }
    }
  }
  if (expected != got) return "same pixels, other bytes: " + HexBytes(got);
  return "";
}

Bytes WithPixel(Bytes block, int x, int y, uint8_t colour) {
  for (int plane = 0; plane < 4; ++plane) {
    size_t at = PixelByte(block, x, y, plane);
    uint8_t bit = uint8_t(0x80 >> (x % 8));
    if ((colour >> (3 - plane)) & 1) block[at] |= bit;
    else block[at] &= uint8_t(~bit);
  }
  return block;
}
