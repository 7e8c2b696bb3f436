// SNAPPO as a user runs it on the input as a GIF file: the colour table listed to PAL.TXT,
// the picture decoded, two captures to SNAPPO.DAT with T in between, while a chosen disk
// operation may fail. Both files are at every moment the old one or a whole new one, and
// nothing half-made is left beside them.
//
// Input: fault byte, position byte (where the frame is taken), then the GIF file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "fuzz/whole_run.h"
#include "snappo/snappo.h"

namespace {

constexpr size_t HeadBytes = 2;
constexpr size_t MaxInputBytes = 160000;  // past SNAPPO's 127000 bytes of stream, a little
constexpr int FaultRange = 32;            // the reads of a small picture and both files' writes
constexpr uint32_t TileBytes = 11138;
const std::vector<uint8_t> OldCapture(TileBytes, 0x5A);
const std::vector<uint8_t> OldPalette = {'o', 'l', 'd', '\r', '\n'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeadBytes || size > MaxInputBytes) return 0;
  const int fault = data[0] % FaultRange;
  const int x = data[1] * 2, y = data[1] % 128;
  const std::string previous = fuzzdir::Enter("snappo-capture");
  fuzzdir::WriteFile("IN.GIF", data + HeadBytes, size - HeadBytes);
  fuzzdir::WriteFile(CaptureFileName, OldCapture.data(), OldCapture.size());
  fuzzdir::WriteFile(PaletteFileName, OldPalette.data(), OldPalette.size());
  const std::string script = "type IN.GIF\nkey enter\nmouse " + std::to_string(x) + " " + std::to_string(y) +
                             "\nkey space\nkey T\nmouse 0 0\nkey 6\nkey space\nkey esc\nkey esc\n";
  fuzzdir::WriteFile("keys.txt", reinterpret_cast<const uint8_t*>(script.data()), script.size());

  const char* argv[] = {"snappo", nullptr};
  fuzzrun::RunQuietly(SnappoRun, 1, argv, fault, "keys.txt");

  const std::vector<uint8_t> capture = fuzzdir::ReadFile(CaptureFileName);
  const std::vector<uint8_t> palette = fuzzdir::ReadFile(PaletteFileName);
  fuzzdir::ExpectOnly({"IN.GIF", "keys.txt", CaptureFileName, PaletteFileName});
  fuzzrun::Check(capture == OldCapture || (capture.size() == TileBytes && capture[0] == 180 && capture[2] == 120),
                 "SNAPPO.DAT is neither the old capture nor a whole tile");
  fuzzrun::Check(palette == OldPalette || palette.empty() || (palette.size() >= 2 && palette.back() == '\n'),
                 "PAL.TXT is neither the old list nor a whole one");
  fuzzdir::Leave(previous);
  return 0;
}
