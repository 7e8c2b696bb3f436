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

// The editing loop until A, or until Q has saved the picture. A save that fails (a full
// disk, the file gone read-only) says why and editing goes on with every edit kept, so the
// user may make room and press Q again, or leave with A. Closed from outside (the window
// gone, a signal to end), the program has no one to ask: it stops with the error; so it
// does for standard output, where what went out cannot be taken back for another try.
void EditUntilSavedOrLeft(Pc& pc, Dabbler& d) {
  for (;;) {
    d.EditDone = false;
    EditingLoop(pc, d);
    if (d.LastKey != KeyQuitAndSave) return;
    const int error = SavePicture(pc, d);
    if (error == DosOk) return;
    if (CloseRequested(pc) || d.FileName.empty()) RunTimeError(pc, error, d.FileName);
    ConsoleWrite(pc, std::string(1, char(KeyBell)));
    ConsoleWriteLine(pc, SaveFailedLine(d.FileName, error));
  }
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
  d.PaintColour = StartPaintColour;
  DrawSwatch(pc, d);
  EditUntilSavedOrLeft(pc, d);
  LeaveGraphics(pc);
  FreeMem(pc, d.PixelBuffer, PixelBufferBytes);
  d.PixelBuffer = nullptr;
  return 0;
}
