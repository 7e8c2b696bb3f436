// The bitmap writer: a screen rectangle to an 8-bit BMP file with the 12-byte core header.
#pragma once

#include <cstdint>
#include <string>

#include "common/services.h"

constexpr const char* ExportDirectory = "d:\\forge\\oakgate\\bmps\\";

// Bitmap layout.
constexpr uint32_t BitmapFileHeaderBytes = 14;
constexpr uint32_t BitmapCoreHeaderBytes = 12;
constexpr uint32_t BitmapTableEntries = 256;
constexpr uint32_t BitmapTableBytes = BitmapTableEntries * 3;
constexpr uint32_t BitmapPixelsAt = BitmapFileHeaderBytes + BitmapCoreHeaderBytes + BitmapTableBytes;  // 794
constexpr int BitmapRowLimit = 1024;  // the row buffer holds 1025 bytes

struct RgbColour {
  uint8_t red, green, blue;
};
// The RGB value given to each colour number of the screen. Not the monitor's levels
// (StandardColours in common/screen_colours.h: 00, 55, AA, FF) but the 6-bit VGA palette
// levels 0, 21, 42, 63 widened to 8 bits as (level << 2) | 3: 00, 57, AB, FF. The game's
// bitmaps were made with these bytes, and an export must match them exactly.
extern const RgbColour BitmapColours[16];

// Row length in the file: the width rounded up to a multiple of 4.
constexpr uint32_t BitmapRowBytes(uint32_t width) { return (width + 3) / 4 * 4; }

// Writes the screen rectangle (x1, y1)-(x2, y2), corners included, x1 <= x2, y1 <= y2,
// to ExportDirectory + name + ".BMP", replacing a file of that name.
void WriteBitmap(Pc& pc, int x1, int y1, int x2, int y2, const std::string& name);

// True when a name from the library can be part of a file name: no separator, no drive,
// no "..", no control character.
bool SafeFileName(const std::string& name);
// The line printed in place of writing a file for an entry whose name is not safe; `what`
// says what was not done ("no bitmap written" for TOBMP, "nothing extracted" for EXTRACT).
std::string UnsafeNameLine(int slot, const char* what);
