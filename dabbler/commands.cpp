// The editing loop: the mouse polled and one key taken on every pass.
#include "dabbler/commands.h"

#include "dabbler/canvas.h"
#include "dabbler/sprite_import.h"

namespace {

// Keys 1 and 2: the pointer's cell as its pixel in the life-size copy. From off the grid
// the mark lies right of or below the picture.
void MarkPointer(Pc& pc, Dabbler& d, uint16_t& markX, uint16_t& markY) {
  uint16_t x = 0;
  uint16_t y = 0;
  MouseStatus(pc, d.mouse, x, y);
  markX = uint16_t(x / d.CellWidth + LifeSizeLeft);
  markY = uint16_t(y / d.CellHeight);
}

}  // namespace

void EditingLoop(Pc& pc, Dabbler& d) {
  while (!d.EditDone) {
    MouseStep(pc, d);
    if (!KeyAvailable(pc)) continue;
    uint8_t key = ReadKeyCode(pc);
    d.LastKey = UpCase(key);
    if (key == ExtendedKeyPrefix) {
      // The scan code that follows is no typed character: such keys do nothing.
      ReadKeyCode(pc);
      continue;
    }
    RunKey(pc, d, d.LastKey);
  }
}

void MouseStep(Pc& pc, Dabbler& d) {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t buttons = MouseStatus(pc, d.mouse, x, y);
  if ((buttons & MouseLeftBit) != 0 && x < d.Columns * d.CellWidth && y < d.Rows * d.CellHeight) {
    MouseHide(pc, d.mouse);
    // A point on a grid line belongs to the cell right of or below it.
    int c = x / d.CellWidth + 1;
    int r = y / d.CellHeight + 1;
    PixelAt(d, c, r) = d.PaintColour;
    DrawCell(pc, d, c, r, d.PaintColour);
    PlotPixel(pc, LifeSizeX(c), LifeSizeY(r), d.PaintColour);
    MouseShow(pc, d.mouse);
  }
  if ((buttons & MouseRightBit) != 0) {
    StepPaintColour(pc, d, +1);
    // One step per press: nothing else runs until the button is let go.
    while ((MouseStatus(pc, d.mouse, x, y) & MouseRightBit) != 0) {
    }
  }
}

void RunKey(Pc& pc, Dabbler& d, uint8_t key) {
  switch (key) {
    case KeyMarkFirst: MarkPointer(pc, d, d.MarkX1, d.MarkY1); break;
    case KeyMarkSecond: MarkPointer(pc, d, d.MarkX2, d.MarkY2); break;
    case KeyDrawLine: DrawMarkedLine(pc, d); break;
    case KeyShiftDown: ShiftDown(pc, d); break;
    case KeyMirror: MirrorPicture(pc, d); break;
    case KeyImportSprite: ImportSprite(pc, d); break;
    case KeyAbort:
    case KeyQuitAndSave: d.EditDone = true; break;
    case KeyNextColour: StepPaintColour(pc, d, +1); break;
    case KeyPreviousColour: StepPaintColour(pc, d, -1); break;
    default: break;  // any other key is read and ignored
  }
}

void DrawMarkedLine(Pc& pc, Dabbler& d) {
  // Straight onto the screen; what falls inside the life-size copy enters the picture,
  // and the cells then show it. The marks stay for another line in another colour.
  SetDrawColour(pc, d.PaintColour);
  DrawLine(pc, d.MarkX1, d.MarkY1, d.MarkX2, d.MarkY2);
  ReadLifeSize(pc, d);
  DrawAllCells(pc, d);
}

void ShiftDown(Pc& pc, Dabbler& d) {
  // Row 1 keeps its pixels, so the top row shows twice; the bottom row is lost.
  for (int c = 1; c <= d.Columns; ++c) {
    for (int r = 1; r < d.Rows; ++r) PixelAt(d, c, r + 1) = ReadPixel(pc, LifeSizeX(c), LifeSizeY(r));
  }
  WriteLifeSize(pc, d);
  DrawAllCells(pc, d);
}

void MirrorPicture(Pc& pc, Dabbler& d) {
  for (int c = 1; c <= d.Columns; ++c) {
    for (int r = 1; r <= d.Rows; ++r) {
      PixelAt(d, d.Columns - c + 1, r) = ReadPixel(pc, LifeSizeX(c), LifeSizeY(r));
    }
  }
  WriteLifeSize(pc, d);
  DrawAllCells(pc, d);
}

void StepPaintColour(Pc& pc, Dabbler& d, int step) {
  d.PaintColour = uint8_t((d.PaintColour + step) & ColourMask);
  MouseHide(pc, d.mouse);
  DrawSwatch(pc, d);
  MouseShow(pc, d.mouse);
}
