// kro-gif on hostile bytes: the loader check, the size caps and the image library's
// decoding and scaling, then the colours and the GIF. Every input is either refused with
// a reason or becomes a GIF87a of the 16 standard colours.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kro_gif/gif_writer.h"
#include "kro_gif/picture_reader.h"
#include "kro_gif/standard_colours.h"

namespace {

// A tenth of the screen each way: the same steps as for the screen, ten times the inputs a
// second.
constexpr int W = 64, H = 35;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses the options; the rest is the file.
  if (size < 1) return 0;
  const bool crop = (data[0] & 1) != 0, dither = (data[0] & 2) != 0;
  const std::vector<uint8_t> file(data + 1, data + size);
  ScreenPictureRgb picture;
  const std::string reason = ReadPictureForScreen(file, crop ? Fit::Crop : Fit::Stretch, W, H, picture);
  if (!reason.empty()) {
    if (!picture.rgb.empty() || reason.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (picture.width != W || picture.height != H || picture.rgb.size() != size_t(W) * H * 3) std::abort();
  const std::vector<uint8_t> colours = ToStandardColours(picture.rgb, W, H, dither);
  for (uint8_t c : colours) {
    if (c > 15) std::abort();
  }
  std::vector<uint8_t> gif;
  if (!EncodeStandardGif(colours, W, H, gif).empty() || gif.size() < 6 || std::memcmp(gif.data(), "GIF87a", 6) != 0) {
    std::abort();
  }
  return 0;
}
