// What every presentation of the screen shares, whatever shows it (the SDL window, the
// browser's canvas, the Windows GDI window): the frame it presents (the screen model in
// the 16 colours with the driver's pointer on top, which never enters the model), when
// that frame is out of date, and the window's layout and pacing rules.
#pragma once

#include <cstdint>

#include "platform/console_font.h"
#include "platform/screen_model.h"

struct Pc;

// ---------------------------------------------------------------- layout

// The first window is a whole multiple of this 4:3 size; the typed line is laid out in it.
constexpr int ViewWidth = 640;
constexpr int ViewHeight = 480;
constexpr double DesktopShare = 0.9;  // the first window takes at most this of the desktop
constexpr int DefaultRefreshHz = 60;

constexpr int LineBarHeight = 18;  // the typed line over the bottom of the window
constexpr int LineScale = 2;
constexpr int LineAdvance = (FontColumns + 1) * LineScale;
constexpr int LineMargin = 4;

// ---------------------------------------------------------------- pacing of a desktop window

constexpr int EmptyPollsBeforeWait = 3;  // polls that find nothing new before the idle wait
// Half a frame: an event ends the wait at once, so input still arrives within a frame, and
// an idle program wakes little enough to stay well under 2% of a core.
constexpr uint32_t IdleWaitMs = 8;
constexpr uint32_t BlockingWaitMs = 10;  // one wait slice of ReadKeyCode or a typed line
constexpr uint32_t PumpEveryMs = 1;      // a program busy drawing takes events this often

// ---------------------------------------------------------------- the frame

// What a presentation last showed, to tell whether the frame is out of date.
struct ShownFrame {
  uint64_t screen = ~uint64_t(0);  // the screen's change count then
  uint64_t mouse = ~uint64_t(0);   // the pointer's
  bool withPointer = false;
};

// The driver's pointer shows once the mouse was reset and while it is not hidden.
bool PointerShown(const Pc& pc);
// The screen changed since `shown`, or the pointer moved while it shows or showed then.
bool ScreenOrPointerMoved(const Pc& pc, const ShownFrame& shown);
// What a frame composed now holds: noted once the frame is truly presented.
ShownFrame FrameNow(const Pc& pc);
// `frame` takes the screen as colours of `palette` (each presentation's own pixel format),
// and the pointer over it where it shows.
void ComposeFrame(const Pc& pc, const uint32_t (&palette)[ScreenColours], uint32_t (&frame)[ScreenPixels]);
