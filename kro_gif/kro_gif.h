// kro-gif: turns any picture into the 640 x 350 GIF87a that SNAPPO reads, its colour table
// the 16 standard colours in their standard order, each pixel the nearest of them.
#pragma once

#include <cstdio>
#include <string>

#include "kro_gif/picture_reader.h"

// Exit codes.
constexpr int KroGifDone = 0;
constexpr int KroGifFailed = 1;  // the picture could not be read, or the GIF not written
constexpr int KroGifUsage = 2;   // the command line is not understood

// Everything one run keeps.
struct KroGifState {
  std::string inputName;
  std::string outputName;
  bool dither = false;
  bool verbose = false;  // one line on standard output for each GIF written
  Fit fit = Fit::Stretch;
  bool writesOverInput = false;  // the output name reaches the very file being read
};

// argv[0] is the program's name. --help writes the usage to `out`, and so does --verbose
// its one line; refusals go to `err`, one line each (a command line not understood gets
// the usage there). The result is the exit code.
int KroGifRun(int argc, const char* const* argv, FILE* out, FILE* err);
