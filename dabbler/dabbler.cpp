// DABBLER's start and end: the mouse module, the command line, the picture loaded and
// shown, the editing loop, and the save on Q.
#include "dabbler/dabbler.h"

#include "dabbler/canvas.h"
#include "dabbler/commands.h"

namespace {

constexpr uint8_t StartPaintColour = 7;
constexpr int PointerShowsToVisible = 2;  // a reset and one hide leave the count at -2

// Without exactly one parameter the editor says how it is used, and goes on with the
// picture on standard input.
constexpr const char* UsageLines[] = {
    "Format: DABBLER FILENAME.DAT", "", "Q    ... quit and save", "A    ... abort w/o save", "+/-  ... cycle colors",
};
constexpr const char* NoMouseMessage = "Mouse driver not loaded!";

void ShowPicture(Pc& pc, Dabbler& d) {
  MouseHide(pc, d.mouse);
  DrawGrid(pc, d);
  ReadLifeSize(pc, d);
  DrawAllCells(pc, d);
  for (int i = 0; i < PointerShowsToVisible; ++i) MouseShow(pc, d.mouse);
}

}  // namespace

int DabblerRun(Pc& pc) {
  // The state outlives the body: the mouse module's exit action uses it after a stop.
  Dabbler& d = MakeProgramState<Dabbler>(pc);
  SetWindowCloseKey(pc, KeyQuitAndSave);  // closing the window keeps the work

  MouseUnitStart(pc, d.mouse);
  if (ParamCount(pc) == 1) {
    d.FileName = ParamStr(pc, 1).substr(0, FileNameMax);
  } else {
    for (const char* line : UsageLines) ConsoleWriteLine(pc, line);
  }
  SetWindowTitle(pc, d.FileName.empty() ? "DABBLER" : "DABBLER \u2014 " + d.FileName);
  d.PixelBuffer = GetMem(pc, PixelBufferBytes);
  LoadPicture(pc, d);
  if (!MouseInstalled(pc, d.mouse)) {
    LeaveGraphics(pc);
    ConsoleWriteLine(pc, NoMouseMessage);
    return 0;
  }
  ShowPicture(pc, d);
  d.EditDone = false;
  d.PaintColour = StartPaintColour;
  DrawSwatch(pc, d);
  EditingLoop(pc, d);
  if (d.LastKey == KeyQuitAndSave) SavePicture(pc, d);
  LeaveGraphics(pc);
  FreeMem(pc, d.PixelBuffer, PixelBufferBytes);
  d.PixelBuffer = nullptr;
  return 0;
}
