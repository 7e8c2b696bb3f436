// Fixtures of the DABBLER tests: picture blocks made from colour functions, their pixels
// read back, sprite files, and whole editor runs played from headless input scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/block.h"
#include "tests/support/scratch.h"

// Picture blocks come from MakeBlock and are read with BlockPixel (tests/support/block.h).

// Colour functions: a standard tile pattern that is neither symmetric nor periodic in
// a short step, and flat colours.
uint8_t TilePattern(int x, int y);
uint8_t Black(int x, int y);
Bytes StandardTile();  // 181 x 121 of TilePattern

// The sprite file: `records` whole records, record n (from 1) pixel (i, j) (0-based) of
// colour (n + 2i + 3j) mod 16, and `extra` bytes of a part record.
Bytes SpriteFile(int records, int extra = 0);
uint8_t SpriteColour(int record, int i, int j);

// Runs DABBLER headless in the current (scratch) directory with `args` after the program
// name and the script lines; `input` is standard input.
ProgramRun RunDabbler(const std::vector<std::string>& args, const std::vector<std::string>& script,
                      PcOptions options = {}, const std::string& input = "");

// Where the pointer goes for cell (c, r) (from 1): inside its interior.
std::string MouseToCell(int c, int r, int cellWidth, int cellHeight);

// The first pixel where two blocks of the same size differ, as "(x, y): expected E, got G",
// or "" when they are equal; header and length differences are named too.
std::string FirstDifference(const Bytes& expected, const Bytes& got);

// The block with pixel (x, y) set to `colour`.
Bytes WithPixel(Bytes block, int x, int y, uint8_t colour);
