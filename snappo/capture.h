// SNAPPO's interactive side: the screen prepared for decoding, then the capture loop that
// moves a 181 x 121 frame over the decoded picture with the mouse or the number keys,
// writes the framed area to "SNAPPO.DAT" on the space bar, recolours the top left tile
// area on T and leaves on ESC.
#pragma once

#include <cstdint>

#include "common/image_block.h"
#include "common/services.h"

// Keys of the capture loop.
constexpr uint8_t KeyCapture = ' ';
constexpr uint8_t KeyRemap = 'T';
constexpr uint8_t KeyRight = '6';
constexpr uint8_t KeyLeft = '4';
constexpr uint8_t KeyUp = '8';
constexpr uint8_t KeyDown = '2';

// Colours of the capture.
constexpr uint8_t BackgroundColour = 7;  // the screen under the picture, and the frame's XOR
constexpr uint8_t FillBorderColour = 1;  // not on the cleared screen, so the fill covers it all
constexpr uint8_t BorderColour = 9;      // drawn around every captured tile

constexpr char CaptureFileName[] = "SNAPPO.DAT";

struct CaptureState {
  // No initialisers: the state is made on zeroed storage (MakeProgramState), so a block
  // is not written before it is grabbed (the capture block not at all in a run that
  // captures nothing).
  uint8_t FrameBlock[TileBlockLength];    // all colour 7, drawn with Xor as the frame
  uint8_t CaptureBlock[TileBlockLength];  // the tile last grabbed
  int16_t PointerX = 0;
  int16_t PointerY = 0;
  int16_t NudgeX = 0;
  int16_t NudgeY = 0;
  uint8_t LastKey = KeyCapture;
  uint8_t ColourMap[ScreenColours] = {};
};

// Graphics mode, the whole screen colour 7, FrameBlock grabbed from it.
void PrepareScreen(Pc& pc, CaptureState& capture);

// Runs until ESC; returns with the screen still in graphics mode.
void CaptureLoop(Pc& pc, CaptureState& capture, const uint8_t* egaValueTable);

void CaptureTile(Pc& pc, CaptureState& capture, int x, int y);

// ColourMap[i]: the last colour number j > 0 whose palette value is the EGA value of
// picture colour i; i itself when there is none.
void BuildColourMap(const PaletteRecord& palette, const uint8_t* egaValueTable, uint8_t* colourMap);
void RemapTileColours(Pc& pc, CaptureState& capture, const uint8_t* egaValueTable);
