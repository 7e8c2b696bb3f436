// The window that shows the screen model while graphics are on: SDL2's (window_sdl.cpp),
// GDI's on Windows (win32/window_gdi.cpp), the page's in the browser (web/window_web.cpp);
// the standalone edition shows none and hands a run that may show one on
// (standalone/window_handover.cpp).
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/devices.h"

struct Pc;
struct PcOptions;

// At the start of a run, before anything of it happens: an edition that cannot show a
// window replaces the process with the one that can, when this run may show one. Returns
// when the run is this edition's (always, in an edition that shows windows itself).
void HandRunToWindowEdition(const PcOptions& options, int argc, const char* const* argv);

// False when no window can be had, with `why` the one line that tells the user what is
// wrong and what to do.
bool OpenWindow(Pc& pc, std::string& why);
// That line, as every backend words it: the reason, the remedy, and the headless way.
inline bool RefuseWindow(std::string& why, const std::string& reason,
                         const char* remedy = "run it in a desktop session") {
  why = "no display: " + reason + "; " + remedy + ", or headless with KRO_VIDEO=headless and KRO_INPUT=script";
  return false;
}
// A desktop display is named: DISPLAY or WAYLAND_DISPLAY is set and not empty.
inline bool DesktopDisplayNamed() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != 0) return true;
  }
  return false;
}
void CloseWindow(Pc& pc);  // also when it is not open
// Called at every request for input: in graphics mode the window opens at the first one,
// showing everything drawn so far, or the program ends with the reason (screen.cpp).
void ShowWindowForInput(Pc& pc);
// Takes the window's events, presents a changed screen when a frame is due, and waits a
// little when the program keeps asking without anything new (see window_sdl.cpp).
void WindowAsk(Pc& pc, InputAsk ask, bool waiting);
// Called after drawing steps, so a program that draws for long without asking for input
// still shows its picture and keeps the window answering.
void WindowAfterDrawing(Pc& pc);
void WindowTypedLineChanged(Pc& pc);         // the typed line over the bottom of the window
void PresentWindowNow(Pc& pc);               // one frame at once, whatever changed (for measurements)
uint64_t WindowPresentations(const Pc& pc);  // frames presented since the window opened
