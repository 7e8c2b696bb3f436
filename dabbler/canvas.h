// The editor's canvas: the pixel copy in memory, the magnified cell grid at the top left,
// the life-size copy at (459, 0) and the colour swatch; loading and saving the picture.
#pragma once

#include <cstdint>
#include <string>

#include "dabbler/dabbler.h"

// Screen layout.
constexpr int GridWidthSpan = 458;   // the grid never reaches past x = 458
constexpr int GridHeightSpan = 325;  // divided by the height less one for the cell height
constexpr int LifeSizeLeft = 459;    // column c (from 1) of the copy lies at x = 458 + c
constexpr int LifeSizeTop = 0;
constexpr int SwatchLeft = 550;
constexpr int SwatchTop = 300;
constexpr int SwatchRight = 600;
constexpr int SwatchBottom = 340;

// Pictures the canvas holds.
constexpr uint32_t CanvasMaxColumns = 181;     // the life-size copy ends by x = 639
constexpr uint32_t CanvasMaxRows = 200;        // a column of PixelBuffer holds 200 rows
constexpr uint32_t CanvasMinRows = 2;          // the cell height divides by the rows less one
constexpr uint16_t NewPictureWidthLess1 = 60;  // a new picture is 61 x 41
constexpr uint16_t NewPictureHeightLess1 = 40;

// The message for a picture outside the canvas, "" when it fits. Width and height as
// the header gives them plus one, so up to 65536.
std::string PictureMisfit(uint32_t width, uint32_t height);

// The screen pixel of picture column c and row r (both from 1) in the life-size copy.
inline int LifeSizeX(int c) { return LifeSizeLeft - 1 + c; }
inline int LifeSizeY(int r) { return LifeSizeTop + r - 1; }

// Byte (c, r) of PixelBuffer, both from 1.
inline uint8_t& PixelAt(Dabbler& d, int c, int r) {
  return d.PixelBuffer[uint32_t(c - 1) * PixelColumnBytes + uint32_t(r - 1)];
}

// Start: graphics on, the status number written, the picture read (or a new one).
// A picture outside the canvas ends the program with its message and exit code 0.
void LoadPicture(Pc& pc, Dabbler& d);
void DrawGrid(Pc& pc, Dabbler& d);

void ReadLifeSize(Pc& pc, Dabbler& d);
void WriteLifeSize(Pc& pc, Dabbler& d);
void DrawCell(Pc& pc, Dabbler& d, int c, int r, uint8_t colour);
void DrawAllCells(Pc& pc, Dabbler& d);
void DrawSwatch(Pc& pc, Dabbler& d);

// Writes the life-size copy to FileName, whole (the old picture stays until the new one is
// complete), or straight to standard output for an empty name. DosOk, or the DOS error
// that kept the picture from being saved; the old file is then as it was.
int SavePicture(Pc& pc, Dabbler& d);
// The console line after a failed save: what went wrong and what the user may do.
std::string SaveFailedLine(const std::string& fileName, int error);
