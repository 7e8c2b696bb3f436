/*
 * Makes the input pictures, sprite bytes and pointer commands for editor tests, and turns a
 * mismatch between two blocks into a short message. An editor run passes through a script file
 * written to the current directory, so that directory must be writable and each run replaces the
 * last script.
 */
#include "tests/dabbler/dabbler_fixture.h"

#include <filesystem>

#include "dabbler/dabbler.h"

// The divided product keeps rows from being mere shifts of one another; (10, 5) gives 70 + 15 + 4
// = 89, so colour 9.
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
  // A whole record is 20 * 18 = 360 bytes, so an extra below 360 leaves a part record.
  file.insert(file.end(), size_t(extra), uint8_t(5));
  return file;
}

ProgramRun RunDabbler(const std::vector<std::string>& args, const std::vector<std::string>& script, PcOptions options,
                      const std::string& input) {
  std::string scriptPath = (std::filesystem::current_path() / "dabbler-script.txt").string();
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteFileText(scriptPath, text);
  options.video = "headless";
  // Only a pointer is stored, so scriptPath must outlive the run.
  options.inputScript = scriptPath.c_str();
  std::vector<std::string> argv = {"dabbler"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCaptured(DabblerRun, argv, options, input);
}

// Cell 3 at width 10 gives x = 20 + 5 = 25.
std::string MouseToCell(int c, int r, int cellWidth, int cellHeight) {
  return "mouse " + std::to_string((c - 1) * cellWidth + cellWidth / 2) + " " +
         std::to_string((r - 1) * cellHeight + cellHeight / 2);
}

std::string FirstDifference(const Bytes& expected, const Bytes& got) {
  // The header takes four bytes; the length check then covers expected too.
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
  SetBlockPixel(block, x, y, colour);
  return block;
}
