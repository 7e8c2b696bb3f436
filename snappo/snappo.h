// SNAPPO, the GIF grabber: reads one 640 x 350 16-colour GIF87a picture onto the graphics
// screen and lets the user save 181 x 121 areas of it as standard tiles in "SNAPPO.DAT".
#pragma once

#include <string>

#include "common/services.h"
#include "snappo/capture.h"
#include "snappo/gif_reader.h"
#include "snappo/lzw_decoder.h"

constexpr size_t MaxFileNameLength = 80;  // characters of the typed name that are kept
constexpr char PaletteFileName[] = "PAL.TXT";

// Everything one run of SNAPPO keeps.
struct SnappoState {
  std::string GifFileName;
  DosFile gifFile;
  GifInput input;
  GifHeader header;
  GifData data;
  LzwState lzw;
  PixelPlacement place;
  CaptureState capture;
};

int SnappoRun(Pc& pc);
