// The benchmarks' floor decoder (bench/snappo_floor.*) against giflib: a yardstick is only
// worth its figures when it does the whole work, so it must give giflib's every pixel.
#include <gtest/gtest.h>

#include <memory>

#include "bench/snappo_floor.h"
#include "tests/snappo/gif_fixture.h"

namespace {

// meanRun is the average length in pixels of NoisePicture's runs of one colour, so a low value
// gives busy data and a high one gives long repeats.
struct FloorCase {
  const char* name;
  int width, height, meanRun;
  GifOptions options;
};

const FloorCase FloorCases[] = {
    {"Detailed", 640, 350, 2, {}},            // full tables cleared again and again
    {"DetailedLongStream", 640, 350, 1, {}},  // more than 127000 bytes of data
    {"Flat", 640, 350, 40, {}},               // long strings
    {"Interlaced", 640, 350, 3, {true}},
    {"NarrowInterlaced", 181, 121, 2, {true}},
    {"Narrow", 300, 17, 5, {}},
    {"TwoColours", 640, 350, 2, {false, ColourTables::Global, 1}},
    {"FourColoursOfSixteen", 640, 350, 3, {true, ColourTables::Global, 2, 0, 0, 4}},
    {"EightColours", 333, 222, 2, {false, ColourTables::Global, 3}},
    {"OnePixel", 1, 1, 1, {}},
    {"InterlacedThreeRows", 90, 3, 2, {true}},
};

TEST(FloorDecoder, GivesEveryPixelAsGiflibDoes) {
  for (const FloorCase& c : FloorCases) {
    // The seed comes from the case itself, 642 for Detailed, so a failing case draws the same
    // picture on the next run.
    const Picture picture =
        NoisePicture(c.width, c.height, uint32_t(c.width + c.meanRun), c.meanRun, c.options.bitsPerPixel);
    const Bytes file = EncodeGif(picture, c.options);
    const Picture reference = DecodeWithGiflib(file);
    auto floor = std::make_unique<FloorPicture>();
    // A refusal here ends the whole test and the later cases go untried, while the EXPECT checks
    // below let the loop go on.
    ASSERT_TRUE(FloorDecode(file.data(), file.size(), *floor)) << c.name;
    EXPECT_EQ(floor->width, c.width) << c.name;
    EXPECT_EQ(floor->height, c.height) << c.name;
    EXPECT_EQ(floor->decoded, size_t(c.width) * size_t(c.height)) << c.name;
    // Mismatches are counted and checked once, or a bad decode of a 640 by 350 case could report
    // 224000 failures.
    size_t differ = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // The floor picture's rows lie FloorWidth apart whatever the image width, while giflib's
        // reference is packed at c.width.
        differ += floor->pixels[size_t(y) * FloorWidth + size_t(x)] !=
                  reference.pixels[size_t(y) * size_t(c.width) + size_t(x)];
      }
    }
    EXPECT_EQ(differ, 0u) << c.name;
  }
}

TEST(FloorDecoder, RefusesWhatIsNoGif) {
  auto floor = std::make_unique<FloorPicture>();
  // Long enough for a GIF's 13 bytes of signature and screen descriptor, so shortness alone does
  // not explain the refusal.
  const Bytes notGif = {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(FloorDecode(notGif.data(), notGif.size(), *floor));
  const Bytes file = EncodeGif(NoisePicture(8, 8, 1, 1));
  EXPECT_FALSE(FloorDecode(file.data(), 20, *floor)) << "cut short before its image";
}

}  // namespace
