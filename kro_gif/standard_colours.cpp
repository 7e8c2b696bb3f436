/*
 * Picks a standard colour for each pixel in one pass, row by row from the top. With dithering, the
 * error carried to a pixel is added before NearestStandardColour chooses, and the new miss goes
 * into two row buffers that change places after each row. Without it the buffers stay zero and
 * pixels do not affect one another.
 */
#include "kro_gif/standard_colours.h"

#include <algorithm>

#include "common/screen_colours.h"

uint8_t NearestStandardColour(int red, int green, int blue) {
  uint8_t best = 0;
  int bestDistance = 0x7FFFFFFF;
  for (int n = 0; n < ScreenColours; ++n) {
    const int dr = red - StandardColours[n].r, dg = green - StandardColours[n].g, db = blue - StandardColours[n].b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) bestDistance = distance, best = uint8_t(n);
  }
  return best;
}

namespace {

constexpr int Channels = 3;

// Floyd-Steinberg weights, in sixteenths.
constexpr int WeightRight = 7, WeightBelowLeft = 3, WeightBelow = 5, WeightBelowRight = 1, WeightTotal = 16;

uint8_t Component(const Rgb& colour, int channel) {
  return channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
}

}  // namespace

std::vector<uint8_t> ToStandardColours(const std::vector<uint8_t>& rgb, int width, int height, bool dither) {
  std::vector<uint8_t> colours(size_t(width) * size_t(height));
  // The error carried into this row and the next, in sixteenths, one column of room on
  // either side so the edges need no test.
  const size_t rowLength = (size_t(width) + 2) * Channels;
  std::vector<int> thisRow(rowLength, 0), nextRow(rowLength, 0);
  for (int y = 0; y < height; ++y) {
    std::fill(nextRow.begin(), nextRow.end(), 0);
    for (int x = 0; x < width; ++x) {
      const size_t pixel = size_t(y) * size_t(width) + size_t(x);
      int wanted[Channels];
      for (int c = 0; c < Channels; ++c) {
        // Dividing only here lets the neighbours' shares add up exactly in sixteenths; the
        // quotient drops its fraction towards zero, so -40 carries -2.
        const int carried = dither ? thisRow[(size_t(x) + 1) * Channels + size_t(c)] / WeightTotal : 0;
        // The error below is measured from this clamped value, so any excess outside 0 to 255 is
        // dropped, not passed on.
        wanted[c] = std::clamp(int(rgb[pixel * Channels + size_t(c)]) + carried, 0, 255);
      }
      const uint8_t colour = NearestStandardColour(wanted[0], wanted[1], wanted[2]);
      colours[pixel] = colour;
      if (!dither) continue;
      for (int c = 0; c < Channels; ++c) {
        const int error = wanted[c] - Component(StandardColours[colour], c);
        const size_t at = (size_t(x) + 1) * Channels + size_t(c);
        // An error of 32 adds 224 here, which the next pixel reads as 14; the row below gets 6, 10
        // and 2.
        thisRow[at + Channels] += error * WeightRight;
        nextRow[at - Channels] += error * WeightBelowLeft;
        nextRow[at] += error * WeightBelow;
        nextRow[at + Channels] += error * WeightBelowRight;
      }
    }
    // The errors gathered for the row below become current; the spent buffer is zeroed when the
    // next row starts.
    std::swap(thisRow, nextRow);
  }
  return colours;
}
