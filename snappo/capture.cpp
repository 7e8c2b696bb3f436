#include "snappo/capture.h"

namespace {

// The frame and the tile: a standard tile's corners relative to its top left pixel.
constexpr int TileRight = TileWidth - 1;
constexpr int TileBottom = TileHeight - 1;

void MouseCall(Pc& pc, uint16_t function, Registers& registers) {
  registers = Registers{};
  registers.ax = function;
  Intr(pc, MouseInterrupt, registers);
}

void ReadPointer(Pc& pc, int16_t& x, int16_t& y) {
  Registers registers;
  MouseCall(pc, MouseFunctionStatus, registers);
  x = int16_t(registers.cx);
  y = int16_t(registers.dx);
}

// Polls the mouse and the keyboard until the pointer moves or a key waits.
void WaitForChange(Pc& pc, const CaptureState& capture) {
  for (;;) {
    int16_t x, y;
    ReadPointer(pc, x, y);
    if (x != capture.PointerX || y != capture.PointerY || KeyAvailable(pc)) return;
  }
}

void HandleKey(Pc& pc, CaptureState& capture, const uint8_t* egaValueTable) {
  capture.LastKey = ReadKeyCode(pc);
  switch (capture.LastKey) {
    case ExtendedKeyPrefix:
      // The scan code that follows is no character; taking it as one would make Alt+D
      // (scan code 32) capture like the space bar.
      ReadKeyCode(pc);
      break;
    case KeyRemap: RemapTileColours(pc, capture, egaValueTable); break;
    case KeyRight: ++capture.NudgeX; break;
    case KeyLeft: --capture.NudgeX; break;
    case KeyUp: --capture.NudgeY; break;
    case KeyDown: ++capture.NudgeY; break;
    case KeyCapture:
      ConsoleWrite(pc, std::string(1, char(KeyBell)));
      CaptureTile(pc, capture, capture.PointerX + capture.NudgeX, capture.PointerY + capture.NudgeY);
      break;
    default: break;
  }
}

}  // namespace

void PrepareScreen(Pc& pc, CaptureState& capture) {
  EnterGraphics(pc, "");
  SetFillColour(pc, BackgroundColour);
  FillRegion(pc, 1, 1, FillBorderColour);
  GrabBlock(pc, 0, 0, TileRight, TileBottom, capture.FrameBlock);
}

void CaptureLoop(Pc& pc, CaptureState& capture, const uint8_t* egaValueTable) {
  Registers registers;
  MouseCall(pc, MouseFunctionReset, registers);  // presence and buttons are not needed
  MouseCall(pc, MouseFunctionHide, registers);   // the frame is the only cursor
  capture.PointerX = capture.PointerY = 0;
  capture.NudgeX = capture.NudgeY = 0;
  capture.LastKey = KeyCapture;
  SetWindowCloseKey(pc, KeyEsc);

  while (capture.LastKey != KeyEsc) {
    int x = capture.PointerX + capture.NudgeX;
    int y = capture.PointerY + capture.NudgeY;
    DrawBlock(pc, x, y, capture.FrameBlock, Xor);
    WaitForChange(pc, capture);
    DrawBlock(pc, x, y, capture.FrameBlock, Xor);  // the picture is back as it was
    ReadPointer(pc, capture.PointerX, capture.PointerY);
    if (KeyAvailable(pc)) HandleKey(pc, capture, egaValueTable);
  }
}

void CaptureTile(Pc& pc, CaptureState& capture, int x, int y) {
  SetDrawColour(pc, BorderColour);
  DrawLine(pc, x, y, x, y + TileBottom);
  DrawLine(pc, x, y, x + TileRight, y);
  DrawLine(pc, x, y + TileBottom, x + TileRight, y + TileBottom);
  DrawLine(pc, x + TileRight, y, x + TileRight, y + TileBottom);
  GrabBlock(pc, x, y, x + TileRight, y + TileBottom, capture.CaptureBlock);
  DosFile file;
  DosCreate(pc, CaptureFileName, file);
  DosBlockWrite(pc, file, capture.CaptureBlock, TileBlockLength);
  DosClose(pc, file);
}

void BuildColourMap(const PaletteRecord& palette, const uint8_t* egaValueTable, uint8_t* colourMap) {
  for (int i = 0; i < ScreenColours; ++i) {
    int noted = 0;
    for (int j = 0; j < ScreenColours; ++j) {
      if (palette.colours[j] == int(egaValueTable[i])) noted = j;
    }
    // A match at colour 0 counts as none: black entries keep their colour number.
    colourMap[i] = uint8_t(noted != 0 ? noted : i);
  }
}

void RemapTileColours(Pc& pc, CaptureState& capture, const uint8_t* egaValueTable) {
  PaletteRecord palette;
  ReadPalette(pc, palette);
  BuildColourMap(palette, egaValueTable, capture.ColourMap);
  for (int x = 0; x <= TileRight; ++x) {
    for (int y = 0; y <= TileBottom; ++y) {
      PlotPixel(pc, x, y, capture.ColourMap[ReadPixel(pc, x, y) % ScreenColours]);
    }
  }
}
