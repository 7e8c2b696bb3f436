/*
 * Paints a scene of colour numbers in memory, and moves such pictures to and from GIF files
 * through giflib. MakeLandscape runs the painters from back to front on one ScreenPicture, each
 * overwriting what lies beneath, so their order decides what stays visible. Several painters draw
 * from one shared Lcg; adding, dropping or reordering a draw changes all the random detail painted
 * after it. The two GIF functions report failure as a text and success as an empty string, and
 * both close the giflib handle once it is open.
 */
#include "tests/e2e/picture_maker.h"

#include <gif_lib.h>

#include <cmath>

#include "tests/support/shot.h"

namespace {

// Colour numbers by name, for reading the scene.
// clang-format off
enum : uint8_t {
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White
};
// clang-format on

constexpr int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Ordered dither between two colours: `share` (0..16) sixteenths of the pixels take `upper`.
uint8_t Dither(int x, int y, int share, uint8_t lower, uint8_t upper) {
  // The matrix holds each of 0 to 15 once, so share 0 gives no `upper`, 16 gives nothing else, and
  // 8 gives a checkerboard. The masks also keep the index in 0..3 for negative coordinates, which
  // painters may pass for shapes crossing the edge.
  return Bayer4[y & 3][x & 3] < share ? upper : lower;
}

// A small deterministic generator, so every run makes the same picture.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps at 32 bits by definition. Multiplier and increment are both odd,
    // so the lowest bit of the state merely alternates; the shift drops the eight weakest bits.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

constexpr int Horizon = 205;  // where the lake meets the mountains' feet

// Texture: one pixel in so many is flipped to the neighbouring shade. It gives the picture
// the grain of a scanned or hand-painted one and a compressed stream of some 100 KB, long
// enough to need SNAPPO's second data buffer (more than 64000 bytes).
constexpr int RockSpeckle = 3;
constexpr int GrassSpeckle = 4;

// The three amplitudes add up to 51, so the ridge stays between rows 69 and 171, above the
// horizon. Rows count downward: a smaller result is a higher peak.
int RidgeY(int x) {
  const double t = x / 640.0 * 6.2832;
  return int(120 + 28 * std::sin(1.3 * t + 0.4) + 16 * std::sin(3.1 * t + 1.1) + 7 * std::sin(7.7 * t));
}

// The row stays between 239 and 285, which leaves some lake above the grass and some grass below
// it in every column. `variant` is a phase in radians, so it slides the first wave sideways.
int HillY(int x, int variant) {
  const double t = x / 640.0 * 6.2832;
  return int(262 + 14 * std::sin(0.9 * t + variant) + 9 * std::sin(2.3 * t + 2.0));
}

void PaintSky(ScreenPicture& p, Lcg& random) {
  const uint8_t bands[] = {Blue, LightBlue, LightCyan, White};
  for (int y = 0; y < Horizon; ++y) {
    // Three bands from deep blue to pale near the horizon, each fading into the next.
    const int pos = y * 3 * 16 / Horizon;
    // pos runs from 0 to 47, so pos / 16 + 1 never passes the last band. Row 100 gives pos 23:
    // lower is LightBlue, and about 7 in 16 pixels become LightCyan.
    const uint8_t lower = bands[pos / 16], upper = bands[pos / 16 + 1];
    // Random thresholds, as a scanner's error diffusion leaves them.
    for (int x = 0; x < PictureWidth; ++x) p.Set(x, y, random.Below(16) < pos % 16 ? upper : lower);
  }
}

void PaintSun(ScreenPicture& p, int cx, int cy) {
  for (int y = cy - 44; y <= cy + 44; ++y) {
    for (int x = cx - 44; x <= cx + 44; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // Solid to radius 24, then a halo that thins from 15 sixteenths to none at radius 30. The
      // halo reads the sky with At, which has no bounds check, so the centre must lie at least 30
      // pixels inside the picture.
      if (d <= 24) p.Set(x, y, Yellow);
      else if (d <= 30) p.Set(x, y, Dither(x, y, int((30 - d) * 2.6), p.At(x, y), LightRed));
    }
  }
}

void PaintCloud(ScreenPicture& p, int cx, int cy, int width) {
  for (int k = 0; k < 5; ++k) {
    // Five overlapping puffs spread evenly over `width`, every second one raised by 6 rows. A
    // width of 90 gives radii 18, 21, 24, 18 and 21.
    const int bx = cx - width / 2 + k * width / 4, by = cy - (k % 2) * 6, r = width / 5 + (k % 3) * 3;
    for (int y = by - r; y <= by + r; ++y) {
      for (int x = bx - r * 2; x <= bx + r * 2; ++x) {
        // Halving dx turns the circle test into an ellipse twice as wide as it is high.
        const double dx = (x - bx) / 2.0, dy = y - by;
        if (dx * dx + dy * dy > r * r) continue;
        p.Set(x, y, y > by + r / 2 ? Dither(x, y, 8, White, LightGrey) : uint8_t(White));
      }
    }
  }
}

void PaintMountains(ScreenPicture& p, Lcg& random) {
  for (int x = 0; x < PictureWidth; ++x) {
    const int top = RidgeY(x);
    const int slope = RidgeY(x + 1) - top;  // sun from the right: slopes facing it are lit
    for (int y = top; y < Horizon; ++y) {
      uint8_t colour;
      if (y < top + 10 && top < 112) colour = White;  // snow on the high peaks
      else if (slope < 0) colour = Dither(x, y, 10, DarkGrey, LightGrey);
      else colour = Dither(x, y, 3, DarkGrey, LightGrey);
      // Snow is tested first and so takes no random number; moving the snow line therefore changes
      // the speckle of everything after it.
      if (colour != White && random.Below(RockSpeckle) == 0) colour = colour == DarkGrey ? LightGrey : DarkGrey;
      // The last rows above the lake fade into green: row 184 has share 0, row 194 has 8, row 204
      // has 15. The colour chosen so far shows through as `lower`.
      if (y > Horizon - 22) colour = Dither(x, y, (y - (Horizon - 22)) * 16 / 22, colour, Green);
      p.Set(x, y, colour);
    }
  }
}

void PaintLake(ScreenPicture& p, Lcg& random, int variant) {
  for (int y = Horizon; y < PictureHeight; ++y) {
    // The share of Blue grows by a sixteenth every 3 rows and reaches 16 at row 253, below which
    // the water is all Blue.
    for (int x = 0; x < PictureWidth; ++x) p.Set(x, y, random.Below(16) < (y - Horizon) / 3 ? Blue : LightBlue);
  }
  // Ripples: short light streaks, more of them near the shore.
  for (int k = 0; k < 90; ++k) {
    // The declarators are evaluated from left to right, so the three draws keep a fixed order.
    // Streaks that run past the right edge are clipped by Set.
    const int y = Horizon + 2 + random.Below(60), x = random.Below(PictureWidth), length = 6 + random.Below(20);
    for (int i = 0; i < length; ++i) p.Set(x + i, y, (i + variant) % 5 == 4 ? White : LightCyan);
  }
}

void PaintHills(ScreenPicture& p, Lcg& random, int variant) {
  for (int x = 0; x < PictureWidth; ++x) {
    const int top = HillY(x, variant);
    for (int y = top; y < PictureHeight; ++y) {
      const int depth = y - top;
      uint8_t colour =
          depth < 3 ? uint8_t(LightGreen) : Dither(x, y, depth < 40 ? 8 - depth / 5 : 1, Green, LightGreen);
      if (random.Below(GrassSpeckle) == 0) colour = colour == Green ? LightGreen : Green;
      p.Set(x, y, colour);
    }
  }
  // Flowers and stones scattered in the grass.
  for (int k = 0; k < 160; ++k) {
    // x is drawn first because the row depends on the hill's edge in that column. Rows beyond the
    // bottom of the picture are dropped by Set.
    const int x = random.Below(PictureWidth), y = HillY(x, variant) + 6 + random.Below(80);
    const uint8_t colours[] = {Yellow, LightRed, LightMagenta, DarkGrey};
    p.Set(x, y, colours[random.Below(4)]);
  }
}

void PaintHouse(ScreenPicture& p, int left, int base) {
  const int width = 76, height = 46;
  for (int y = base - height; y < base; ++y) {
    for (int x = left; x < left + width; ++x) {
      // Bricks: mortar lines every 5 rows, joints shifted on alternate courses.
      const int course = (y - base) / 5;
      // y - base is negative here, so course runs from 0 down to -9 and its remainder is 0 or -1.
      // Comparing with zero works for either sign: seven rows above the base, course is -1 and the
      // joints fall at 6, 18, 30 from the left wall.
      const bool mortar = (y - base) % 5 == 0 || (x - left + (course % 2) * 6) % 12 == 0;
      p.Set(x, y, mortar ? LightGrey : Red);
    }
  }
  // The roof widens by a pixel on each side per row, from 30 to 88, and so ends 6 pixels beyond
  // either wall.
  for (int y = 0; y < 30; ++y) {
    for (int x = left + 23 - y; x < left + width - 23 + y; ++x)
      p.Set(x, base - height - 30 + y, (x + y) % 7 == 0 ? Black : Brown);
  }
  for (int y = base - 26; y < base; ++y) {
    for (int x = left + 32; x < left + 46; ++x) p.Set(x, y, x == left + 43 && y == base - 13 ? Yellow : Brown);
  }
  for (int w = 0; w < 2; ++w) {
    const int wx = left + 8 + w * 48;
    for (int y = base - 36; y < base - 20; ++y) {
      for (int x = wx; x < wx + 14; ++x) {
        const bool frame = y == base - 36 || y == base - 21 || x == wx || x == wx + 13 || x == wx + 6 || y == base - 29;
        p.Set(x, y, frame ? White : Yellow);
      }
    }
  }
}

void PaintTree(ScreenPicture& p, int cx, int base, int size) {
  for (int y = base - size; y < base; ++y) {
    for (int x = cx - 2; x <= cx + 2; ++x) p.Set(x, y, x == cx + 2 ? Black : Brown);
  }
  // The crown's centre sits one and a half sizes above the base, and its lower edge overlaps the
  // trunk: with size 12 it ends 8 rows above the base, while the trunk is 12 high.
  const int cy = base - size - size / 2;
  for (int y = cy - size; y <= cy + size; ++y) {
    for (int x = cx - size; x <= cx + size; ++x) {
      const double d = std::hypot(x - cx, (y - cy) * 1.2);
      if (d > size) continue;
      const bool lit = x - cx + (y - cy) < -size / 3;
      p.Set(x, y, lit ? Dither(x, y, 9, Green, LightGreen) : Dither(x, y, 3, Green, Black));
    }
  }
}

void PaintPath(ScreenPicture& p, int fromX, int fromY) {
  for (int y = fromY; y < PictureHeight; ++y) {
    const int half = 4 + (y - fromY) / 4;
    // The sine is zero in the first row, so the path starts exactly at fromX. Forty rows down it
    // has swung 29 pixels right and is 14 wide on either side of its centre.
    const int centre = fromX + int(30 * std::sin((y - fromY) / 30.0));
    for (int x = centre - half; x <= centre + half; ++x) p.Set(x, y, Dither(x, y, 4, Brown, DarkGrey));
  }
}

}  // namespace

ScreenPicture MakeLandscape(int variant) {
  ScreenPicture p;
  Lcg random{uint32_t(12345 + variant * 977)};
  PaintSky(p, random);
  // `*` and `%` bind equally from left to right, so this is (variant * 37) % 120. Variant 4 moves
  // the sun by 28 columns and 22 rows.
  PaintSun(p, 470 + variant * 37 % 120, 60 + variant * 13 % 30);
  PaintCloud(p, 140 + variant * 53 % 200, 45, 90);
  PaintCloud(p, 390 - variant * 29 % 150, 88, 60);
  PaintMountains(p, random);
  PaintLake(p, random, variant);
  PaintHills(p, random, variant);
  const int houseLeft = 90 + variant * 71 % 300;
  const int houseBase = HillY(houseLeft + 38, variant) + 30;
  PaintPath(p, houseLeft + 39, houseBase);
  PaintHouse(p, houseLeft, houseBase);
  for (int k = 0; k < 4; ++k) {
    const int x = 40 + ((k * 157 + variant * 89) % 560);
    // Leaves out a tree within 30 pixels of either wall, the house being 76 wide. Variant 2 has
    // the house at 232 and the first tree at 218, so only three can remain.
    if (x > houseLeft - 30 && x < houseLeft + 106) continue;
    PaintTree(p, x, HillY(x, variant) + 28 + k * 6, 12 + (k * 5) % 9);
  }
  return p;
}

std::string WriteGif87a(const std::string& path, const ScreenPicture& picture) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return std::string("cannot create ") + path + ": " + GifErrorString(error);
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = GifColorType{StandardRgb[i][0], StandardRgb[i][1], StandardRgb[i][2]};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifSetGifVersion(gif, false);  // "GIF87a": no extension blocks are written
  // The chain stops at the first failure, a null map included, and still goes on to the clean-up
  // below.
  bool ok = map != nullptr && EGifPutScreenDesc(gif, PictureWidth, PictureHeight, 4, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, PictureWidth, PictureHeight, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < PictureHeight; ++y) {
    // The row is copied because EGifPutLine takes a pointer it may write through, and `picture` is
    // const.
    std::vector<GifPixelType> row(picture.pixels.begin() + y * PictureWidth,
                                  picture.pixels.begin() + (y + 1) * PictureWidth);
    ok = EGifPutLine(gif, row.data(), PictureWidth) == GIF_OK;
  }
  // Closing frees `gif`, so its error code has to be read before that.
  const int writeError = gif->Error;
  GifFreeMapObject(map);
  // Closing writes the end of the file, so a failure here means an incomplete GIF even when every
  // row went well.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  if (!ok)
    return "giflib could not write " + path + " (error " + std::to_string(writeError != 0 ? writeError : error) + ")";
  return "";
}

std::string ReadGif(const std::string& path, ScreenPicture& picture) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return "giflib cannot open " + path + ": " + GifErrorString(error);
  std::string problem;
  if (DGifSlurp(gif) != GIF_OK) problem = "giflib cannot read " + path;
  else if (gif->ImageCount < 1 || gif->SavedImages[0].ImageDesc.Width != PictureWidth ||
           gif->SavedImages[0].ImageDesc.Height != PictureHeight || gif->SavedImages[0].ImageDesc.Interlace) {
    problem = path + " is not one plain 640 x 350 image";
  } else {
    const GifByteType* raster = gif->SavedImages[0].RasterBits;
    // The raster belongs to giflib and is freed by the close below, so the pixels are copied
    // first. On any failure `picture` keeps its old contents.
    picture.pixels.assign(raster, raster + size_t(PictureWidth) * PictureHeight);
  }
  DGifCloseFile(gif, &error);
  return problem;
}
