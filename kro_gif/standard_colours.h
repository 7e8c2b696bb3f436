// Turning a true-colour screen picture into colour numbers of the 16 standard colours:
// each pixel the nearest colour, or Floyd-Steinberg error diffusion for shades between
// them. Pure logic on RGB bytes.
#pragma once

#include <cstdint>
#include <vector>

// The nearest standard colour by squared distance in RGB; a tie goes to the lower number.
uint8_t NearestStandardColour(int red, int green, int blue);

// `rgb` holds width x height pixels, three bytes each, row by row from the top left. The
// result holds one colour number per pixel in the same order. With `dither` each pixel's
// error (what its colour misses of the wanted one) is spread over the pixels not yet
// chosen: 7/16 to the right, 3/16, 5/16 and 1/16 to the row below (left, under, right).
std::vector<uint8_t> ToStandardColours(const std::vector<uint8_t>& rgb, int width, int height, bool dither);
