// The bitmap writer TOBMP uses (the command itself is in viewing.cpp, beside SLIDESHOW).
#include "picpak/bitmap.h"

#include <cstring>

#include "picpak/file_utils.h"

namespace {

constexpr uint16_t BitmapPlanes = 1;
constexpr uint16_t BitmapBitsPerPixel = 8;
constexpr uint8_t Full = 255, Half = 171, Low = 87;  // FFh, ABh, 57h

}  // namespace

// The position is the pixel value: WriteBitmap stores the table in this order and the pixels
// unconverted. Entry 6 takes Low for green, giving brown.
const RgbColour BitmapColours[16] = {
    {0, 0, 0},        {0, 0, Half},       {0, Half, 0},      {0, Half, Half},    {Half, 0, 0},     {Half, 0, Half},
    {Half, Low, 0},   {Half, Half, Half}, {Low, Low, Low},   {Low, Low, Full},   {Low, Full, Low}, {Low, Full, Full},
    {Full, Low, Low}, {Full, Low, Full},  {Full, Full, Low}, {Full, Full, Full},
};

// Refuses two dots in a row anywhere, so "A..B" fails while "A.B" passes. An empty name passes
// too.
bool SafeFileName(const std::string& name) {
  if (name.find("..") != std::string::npos) return false;
  for (char c : name) {
    if (IsControlCharacter(uint8_t(c)) || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::string UnsafeNameLine(int slot, const char* what) {
  return "Slot " + std::to_string(slot) + ": its name cannot be a file name; " + what + ".";
}

void WriteBitmap(Pc& pc, int x1, int y1, int x2, int y2, const std::string& name) {
  const uint32_t width = uint32_t(x2 - x1 + 1);
  const uint32_t height = uint32_t(y2 - y1 + 1);
  const uint32_t rowBytes = BitmapRowBytes(width);
  // Reversed corners wrap the unsigned sizes above, so this must come before the file is created.
  // The width limit also keeps each row inside its buffer.
  if (x2 < x1 || y2 < y1 || width > uint32_t(BitmapRowLimit)) return;  // no such rectangle on the screen

  DosFile file;
  DosCreate(pc, std::string(ExportDirectory) + name + ".BMP", file);
  DosReserve(pc, file, BitmapPixelsAt + height * rowBytes);
  uint8_t head[BitmapFileHeaderBytes + BitmapCoreHeaderBytes] = {'B', 'M'};
  PutLong(head + 2, BitmapPixelsAt + height * rowBytes);
  PutLong(head + 10, BitmapPixelsAt);
  // This header form has 16-bit width and height, and its colour table takes three bytes an entry,
  // not four.
  PutLong(head + 14, BitmapCoreHeaderBytes);
  PutWord(head + 18, uint16_t(width));
  PutWord(head + 20, uint16_t(height));
  PutWord(head + 22, BitmapPlanes);
  PutWord(head + 24, BitmapBitsPerPixel);
  DosBlockWrite(pc, file, head, sizeof head);

  uint8_t table[BitmapTableBytes] = {};
  for (int n = 0; n < 16; ++n) {
    // The format wants blue first. Entries past the sixteenth stay zero, which is black.
    table[3 * n] = BitmapColours[n].blue;
    table[3 * n + 1] = BitmapColours[n].green;
    table[3 * n + 2] = BitmapColours[n].red;
  }
  DosBlockWrite(pc, file, table, sizeof table);

  uint8_t row[BitmapRowLimit + 1];
  // Bitmap rows run from the bottom up: for y1 = 10 and y2 = 12 the order is 12, 11, 10.
  for (int y = y2; y >= y1; --y) {
    // Rows are padded to a multiple of four bytes, so a width of 5 leaves three bytes that no
    // pixel sets; clearing makes them zero.
    std::memset(row, 0, sizeof row);
    for (int x = x1; x <= x2; ++x) row[x - x1] = ReadPixel(pc, x, y);
    DosBlockWrite(pc, file, row, rowBytes);
  }
  DosClose(pc, file);
}
