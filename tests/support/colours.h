// The tests' own colour tables, written out here rather than taken from the code under
// test so a wrong colour in a program shows. No dependencies: the benchmarks build it in too.
#pragma once

#include <cstdint>

// Red, green, blue of the 16 colour numbers: as the monitor shows them (levels 00, 55, AA,
// FF; the platform's StandardColours), and as PICPAK's bitmaps store them (levels 00, 57,
// AB, FF; PICPAK's BitmapColours).
extern const uint8_t StandardRgb[16][3];
extern const uint8_t BitmapRgb[16][3];
