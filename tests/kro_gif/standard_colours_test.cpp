// The nearest standard colour of any RGB value, and error diffusion: a flat shade between
// the standard colours comes out as a mix whose average is that shade, while a picture
// already in the standard colours comes out unchanged with or without it.
#include "kro_gif/standard_colours.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/colours.h"

namespace {

struct NearestCase {
  int r, g, b;
  uint8_t colour;
};

TEST(NearestStandardColour, EveryStandardColourIsItsOwnAndOthersGoToTheClosest) {
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(n, NearestStandardColour(StandardRgb[n][0], StandardRgb[n][1], StandardRgb[n][2])) << "colour " << n;
  }
  // clang-format off
  const NearestCase cases[] = {
      {255, 0, 0, 4},       // pure red is nearer dark red (AA0000) than light red (FF5555)
      {255, 255, 0, 14},    // pure yellow: yellow FFFF55
      {170, 85, 0, 6},      // brown, the one colour whose green is 55 in the dark half
      {200, 120, 20, 6},
      {42, 42, 42, 0},      // 42 from black, 43 from dark grey
      {43, 43, 43, 8},
      {127, 127, 127, 8},   // 42 from dark grey 55, 43 from light grey AA
      {128, 128, 128, 7},
      {250, 250, 250, 15},
      {0, 0, 200, 1},
      {100, 100, 255, 9},
      {40, 200, 40, 2},
  };
  // clang-format on
  for (const NearestCase& c : cases) {
    EXPECT_EQ(c.colour, NearestStandardColour(c.r, c.g, c.b)) << c.r << ", " << c.g << ", " << c.b;
  }
}

std::vector<uint8_t> Flat(int width, int height, int r, int g, int b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < width * height; ++i) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  return rgb;
}

struct MeanRgb {
  double r = 0, g = 0, b = 0;
};

MeanRgb MeanOf(const std::vector<uint8_t>& colours) {
  MeanRgb mean;
  for (uint8_t c : colours) mean.r += StandardRgb[c][0], mean.g += StandardRgb[c][1], mean.b += StandardRgb[c][2];
  const double n = double(colours.size());
  return {mean.r / n, mean.g / n, mean.b / n};
}

TEST(ToStandardColours, DitheringMixesAFlatShadeToItsAverageWhereThePlainWayTakesOneColour) {
  constexpr int W = 160, H = 100;
  const int shades[][3] = {{128, 128, 128}, {30, 30, 30}, {200, 200, 200}, {60, 60, 150}, {0, 130, 170}};
  for (const auto& s : shades) {
    const std::vector<uint8_t> rgb = Flat(W, H, s[0], s[1], s[2]);
    const std::vector<uint8_t> plain = ToStandardColours(rgb, W, H, false);
    const uint8_t nearest = NearestStandardColour(s[0], s[1], s[2]);
    EXPECT_EQ(std::vector<uint8_t>(size_t(W) * H, nearest), plain) << s[0] << ", " << s[1] << ", " << s[2];

    const std::vector<uint8_t> mixed = ToStandardColours(rgb, W, H, true);
    const MeanRgb mean = MeanOf(mixed);
    EXPECT_NEAR(s[0], mean.r, 1.5) << s[0] << ", " << s[1] << ", " << s[2];
    EXPECT_NEAR(s[1], mean.g, 1.5) << s[0] << ", " << s[1] << ", " << s[2];
    EXPECT_NEAR(s[2], mean.b, 1.5) << s[0] << ", " << s[1] << ", " << s[2];
    // Spread evenly: every 16 x 10 part of the picture averages near the shade too.
    for (int py = 0; py < H; py += 10) {
      for (int px = 0; px < W; px += 16) {
        std::vector<uint8_t> part;
        for (int y = py; y < py + 10; ++y) {
          for (int x = px; x < px + 16; ++x) part.push_back(mixed[size_t(y) * W + size_t(x)]);
        }
        const MeanRgb local = MeanOf(part);
        EXPECT_NEAR(s[0] + s[1] + s[2], local.r + local.g + local.b, 3 * 20.0) << "part at " << px << ", " << py;
      }
    }
  }
}

TEST(ToStandardColours, APictureInTheStandardColoursComesOutAsItWasWithOrWithoutDithering) {
  constexpr int W = 97, H = 31;
  std::vector<uint8_t> colours(size_t(W) * H), rgb;
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = uint8_t((i * 7 + i / W) % 16);
    rgb.insert(rgb.end(), StandardRgb[colours[i]], StandardRgb[colours[i]] + 3);
  }
  EXPECT_EQ(colours, ToStandardColours(rgb, W, H, false));
  EXPECT_EQ(colours, ToStandardColours(rgb, W, H, true));
}

TEST(ToStandardColours, ErrorGoesRightAndDownNeverBackOrUp) {
  // One mid-grey pixel in the middle of black: with dithering its error may change its
  // right and lower neighbours only, never a pixel before it.
  constexpr int W = 5, H = 3;
  std::vector<uint8_t> rgb = Flat(W, H, 0, 0, 0);
  const size_t centre = size_t(1) * W + 2;
  for (int c = 0; c < 3; ++c) rgb[centre * 3 + size_t(c)] = 120;
  const std::vector<uint8_t> colours = ToStandardColours(rgb, W, H, true);
  EXPECT_EQ(8, colours[centre]);  // 120 is nearest dark grey 55; its error of +35 goes on
  for (size_t i = 0; i < centre; ++i) EXPECT_EQ(0, colours[i]) << "pixel " << i;
}

}  // namespace
