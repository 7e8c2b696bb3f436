// Any image block drawn anywhere: the draw reads no byte past the block's length, keeps the
// edge rule, and the drawn part grabs back to the same pixels.
//
// Input: x and y (16-bit signed each), the mode byte, then the block's header and pixels
// (cut or padded with zeros to exactly its length).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/image_block.h"
#include "platform/screen_model.h"

namespace {
constexpr size_t PrefixBytes = 5;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PrefixBytes + BlockHeaderBytes) return 0;
  const int x = int16_t(data[0] | data[1] << 8);
  const int y = int16_t(data[2] | data[3] << 8);
  const BlockMode mode = (data[4] & 1) ? Xor : Copy;
  const uint8_t* header = data + PrefixBytes;
  const uint32_t width = uint32_t(BlockWidthLess1(header)) + 1;
  const uint32_t height = uint32_t(BlockHeightLess1(header)) + 1;
  const uint64_t length = uint64_t(BlockLength(width, height));
  if (length > 1u << 22) return 0;        // a big block takes long and teaches nothing new
  std::vector<uint8_t> block(length, 0);  // exactly the block: ASan sees any read past it
  std::memcpy(block.data(), header, std::min<size_t>(size - PrefixBytes, length));

  static auto screen = std::make_unique<ScreenState>();
  ModelClear(*screen);
  ModelDrawBlock(*screen, x, y, block.data(), mode);
  const bool drawn = x >= 0 && y >= 0 && int64_t(x) + width - 1 <= ScreenWidth - 1 && y <= ScreenHeight - 1;
  if (!drawn) {
    for (auto& row : screen->pixels)
      for (uint8_t p : row)
        if (p != 0) std::abort();
    return 0;
  }
  // Grab the part on the screen and compare it with the block's rows.
  const int rows = int(std::min<uint32_t>(height, uint32_t(ScreenHeight - y)));
  std::vector<uint8_t> grabbed(BlockLength(width, uint32_t(rows)));
  if (!ModelGrabBlock(*screen, x, y, x + int(width) - 1, y + rows - 1, grabbed.data())) return 0;
  const uint32_t planeBytes = PlaneRowBytes(width);
  for (int r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < width; ++i) {
      for (int p = 0; p < BlockPlanes; ++p) {
        const size_t at = BlockHeaderBytes + (size_t(r) * BlockPlanes + size_t(p)) * planeBytes + i / 8;
        const int bit = 7 - int(i % 8);
        if (((block[at] >> bit) & 1) != ((grabbed[at] >> bit) & 1)) std::abort();
      }
    }
  }
  return 0;
}
