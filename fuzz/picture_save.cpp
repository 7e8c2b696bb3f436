// DABBLER on a picture file: the input's picture loaded from "PIC.DAT", edited, a sprite
// imported from the input's "KRO.DAT" (record chosen by the input), and saved on Q through
// the whole-file write, while a chosen disk operation may fail. A save that fails leaves
// the old picture byte for byte and nothing beside it; one that succeeds leaves a whole
// block of the picture's size; a picture the editor refuses is left alone.
//
// Input: record byte, fault byte, two bytes of KRO.DAT's length (low first), KRO.DAT,
// then the picture file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/image_block.h"
#include "dabbler/dabbler.h"
#include "fuzz/scratch_dir.h"
#include "fuzz/whole_run.h"

namespace {

constexpr size_t HeadBytes = 4;
constexpr size_t MaxInputBytes = 200000;  // the largest picture the editor holds is 36 KB
constexpr int FaultRange = 24;            // beyond the disk operations of one load and save
constexpr const char* Picture = "PIC.DAT";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeadBytes || size > MaxInputBytes) return 0;
  const int record = data[0] % 40;
  const int fault = data[1] % FaultRange;
  size_t spriteBytes = size_t(data[2]) | size_t(data[3]) << 8;
  if (spriteBytes > size - HeadBytes) spriteBytes = size - HeadBytes;
  const uint8_t* sprites = data + HeadBytes;
  const std::vector<uint8_t> picture(sprites + spriteBytes, data + size);

  const std::string previous = fuzzdir::Enter("picture-save");
  fuzzdir::WriteFile("KRO.DAT", sprites, spriteBytes);
  fuzzdir::WriteFile(Picture, picture.data(), picture.size());
  const std::string script =
      "key !\nkey r\nmouse 30 20\nkey 1\nmouse 200 150\nkey 3\npress left\nrelease left\n"
      "key l\ntype " +
      std::to_string(record) + "\nkey enter\nkey q\n";
  fuzzdir::WriteFile("edit.txt", reinterpret_cast<const uint8_t*>(script.data()), script.size());

  const char* argv[] = {"dabbler", Picture, nullptr};
  const int exitCode = fuzzrun::RunQuietly(DabblerRun, 2, argv, fault, "edit.txt");

  bool exists = false;
  const std::vector<uint8_t> after = fuzzdir::ReadFile(Picture, &exists);
  fuzzdir::ExpectOnly({Picture, "KRO.DAT", "edit.txt"});
  uint8_t header[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < picture.size() && i < 4; ++i) header[i] = picture[i];
  const uint32_t width = uint32_t(BlockWidthLess1(header)) + 1;
  const uint32_t height = uint32_t(BlockHeightLess1(header)) + 1;
  const bool fits = width <= 181 && height >= 2 && height <= 200;
  fuzzrun::Check(exists, "the picture is gone");
  if (exitCode != 0 || !fits) {
    fuzzrun::Check(after == picture, "the picture changed though it was not saved");
  } else {
    fuzzrun::Check(after.size() == BlockLength(width, height), "the saved picture is not a whole block of its size");
    fuzzrun::Check(after[0] == header[0] && after[1] == header[1] && after[2] == header[2] && after[3] == header[3],
                   "the saved picture has another size");
  }
  fuzzdir::Leave(previous);
  return 0;
}
