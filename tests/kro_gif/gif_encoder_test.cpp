// The GIF87a encoder against giflib: giflib reads back every pixel, the standard table and
// the first version's signature, and giflib's own encoder writes the very same bytes.
#include "kro_gif/gif_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/screen_colours.h"
#include "kro_gif/gif_writer.h"

namespace {

// One test case: `colours` holds width * height entries, and `name` becomes part of the test's
// name.
struct Picture {
  const char* name;
  int width, height;
  std::vector<uint8_t> colours;
};

// A few bytes of a small generator, so the noisy pictures are the same in every run.
uint32_t Next(uint32_t& state) {
  // The unsigned sum wraps at 32 bits by design. Multiplier and increment are both odd, so the
  // lowest bit just alternates from step to step; that is why the upper 16 bits are handed out, or
  // the two-colour noise would be a regular 0, 1, 0, 1.
  state = state * 1664525u + 1013904223u;
  return state >> 16;
}

// `seed` is a copy that Next moves on, so equal arguments give equal pictures. `colours` may go
// from 1 to 256; 256 fills the whole byte.
Picture Noise(const char* name, int width, int height, uint32_t seed, int colours) {
  Picture p{name, width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  for (uint8_t& c : p.colours) c = uint8_t(Next(seed) % uint32_t(colours));
  return p;
}

Picture Flat(const char* name, int width, int height, uint8_t colour) {
  return Picture{name, width, height, std::vector<uint8_t>(size_t(width) * size_t(height), colour)};
}

// Cells of 7 x 5 pixels whose number grows by one to the right and downwards: pixel (20, 12) gets
// 20 / 7 + 12 / 5 = 4.
Picture Bands(const char* name, int width, int height) {
  Picture p{name, width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.colours[size_t(y) * size_t(width) + size_t(x)] = uint8_t((x / 7 + y / 5) % 16);
  return p;
}

// Every case the stream has: one pixel (one code and the end), long runs (codes up to 12
// bits), noise that fills the table again and again (clear codes mid-stream), all 16
// colours, a single column, and high bits above the colour number that must be dropped.
std::vector<Picture> Pictures() {
  std::vector<Picture> all;
  all.push_back(Flat("one pixel", 1, 1, 9));
  all.push_back(Flat("flat screen", 640, 350, 0));
  all.push_back(Noise("two-colour noise", 640, 350, 7, 2));
  all.push_back(Noise("sixteen-colour noise", 640, 350, 77, 16));
  all.push_back(Bands("bands", 640, 350));
  all.push_back(Noise("one column", 1, 300, 5, 16));
  all.push_back(Noise("one row", 999, 1, 3, 16));
  // Values up to 255; the read-back test compares against their low four bits.
  Picture high = Noise("high bits", 33, 17, 11, 256);
  all.push_back(high);
  return all;
}

// Points to the bytes without owning them, so the vector has to outlive the reader.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  // `at` never passes the end, so the subtraction cannot wrap. At the end the count falls short of
  // `length`, which tells giflib that the data has run out.
  const size_t n = std::min(size_t(length), r->bytes->size() - r->at);
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
  return int(n);
}

// Both tests below run once for each picture from Pictures().
class GifEncoder : public ::testing::TestWithParam<Picture> {};

TEST_P(GifEncoder, GiflibReadsBackEveryPixelAndTheStandardTable) {
  const Picture& p = GetParam();
  const std::vector<uint8_t> file = EncodeGif87a(p.colours, p.width, p.height);
  // 13 bytes are the signature (6) and the logical screen descriptor (7). Being an assertion, it
  // also keeps the six-byte read on the next line inside the file.
  ASSERT_GT(file.size(), 13u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
  // giflib keeps this address as its user data, so the reader must live until the file is closed.
  MemoryReader reader{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  EXPECT_EQ(gif->SWidth, p.width);
  EXPECT_EQ(gif->SHeight, p.height);
  // These three stop the test on failure, because the code below indexes the colour map and the
  // first image.
  ASSERT_EQ(gif->ImageCount, 1);
  ASSERT_NE(gif->SColorMap, nullptr);
  ASSERT_EQ(gif->SColorMap->ColorCount, 16);
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(gif->SColorMap->Colors[n].Red, StandardColours[n].r) << n;
    EXPECT_EQ(gif->SColorMap->Colors[n].Green, StandardColours[n].g) << n;
    EXPECT_EQ(gif->SColorMap->Colors[n].Blue, StandardColours[n].b) << n;
  }
  const SavedImage& image = gif->SavedImages[0];
  EXPECT_EQ(image.ImageDesc.Width, p.width);
  EXPECT_EQ(image.ImageDesc.Height, p.height);
  EXPECT_FALSE(image.ImageDesc.Interlace);
  // No table of its own means that the image uses the global one checked above.
  EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
  // Mismatches are counted, so a bad picture gives one message and not one for each of up to
  // 224000 pixels.
  size_t wrong = 0;
  // A colour of 0xB7 is expected back as 7.
  for (size_t i = 0; i < p.colours.size(); ++i) wrong += image.RasterBits[i] != (p.colours[i] & 0x0F);
  EXPECT_EQ(wrong, 0u) << "pixels that differ";
  DGifCloseFile(gif, &error);
}

TEST_P(GifEncoder, WritesTheBytesGiflibWrites) {
  const Picture& p = GetParam();
  std::vector<uint8_t> fromGiflib;
  // The result is an error text, empty on success; the bytes go to the last argument.
  ASSERT_EQ(EncodeStandardGif(p.colours, p.width, p.height, fromGiflib), "");
  const std::vector<uint8_t> ours = EncodeGif87a(p.colours, p.width, p.height);
  // Equal sizes are needed before the loop, which tests its index against one vector and reads
  // both.
  ASSERT_EQ(ours.size(), fromGiflib.size());
  size_t first = 0;
  while (first < ours.size() && ours[first] == fromGiflib[first]) ++first;
  EXPECT_EQ(first, ours.size()) << "first byte that differs";
}

INSTANTIATE_TEST_SUITE_P(Pictures, GifEncoder, ::testing::ValuesIn(Pictures()),
                         [](const ::testing::TestParamInfo<Picture>& info) {
                           // googletest takes only letters, digits and underscores here, so
                           // "two-colour noise" becomes "two_colour_noise". Two names that become
                           // equal would clash.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum((unsigned char)c)) c = '_';
                           return name;
                         });

TEST(GifEncoderRefuses, SizesTheFormatCannotHoldOrThatDoNotMatchThePixels) {
  const std::vector<uint8_t> four(4, 1);
  EXPECT_TRUE(EncodeGif87a(four, 0, 4).empty());
  EXPECT_TRUE(EncodeGif87a(four, 4, 0).empty());
  // -2 * -2 is 4, the number of pixels given, so a check of the product alone would let this
  // through.
  EXPECT_TRUE(EncodeGif87a(four, -2, -2).empty());
  EXPECT_TRUE(EncodeGif87a(four, 3, 1).empty());
  // GIF stores a side in 16 bits: 65536 does not fit, and 65535 is the largest that does.
  EXPECT_TRUE(EncodeGif87a(std::vector<uint8_t>(65536, 0), 65536, 1).empty());
  EXPECT_FALSE(EncodeGif87a(std::vector<uint8_t>(65535, 0), 65535, 1).empty());
}

}  // namespace
