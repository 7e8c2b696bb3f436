// The browser backend: the screen model drawn on the page's <canvas> in the 16 EGA
// colours at the 4:3 shape of the monitors of its time, keys and mouse from the page's
// DOM events. It stands where the SDL window stands in the desktop build (CMake picks one
// of the two), behind the same services, so the programs cannot tell them apart.
//
// The program runs on the page's own thread. Each time it waits, and once a frame while it
// is busy, it yields to the browser (the module is built with ASYNCIFY, which unwinds the
// program's stack into memory and winds it back when the page resumes it): the browser
// then paints the canvas and delivers the events, which the page keeps in a queue
// (web/kro_host.js) until the program's next request for input takes them.
//
// The page's close button is the window manager's close: from then on every key the
// program reads is its close key, as in the window.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/key_table.h"
#include "platform/pc.h"
#include "platform/presented_frame.h"
#include "platform/view_geometry.h"
#include "platform/window_backend.h"

// ---------------------------------------------------------------- the page's side

// Each of these calls the page's host object (web/kro_host.js), which owns the canvas and
// the event queue.
EM_JS(void, KroHostOpen, (), { Module.kroHost.openScreen(); });
EM_JS(void, KroHostClose, (), { Module.kroHost.closeScreen(); });
EM_JS(int, KroHostCanvasWidth, (), { return Module.kroHost.canvasWidth(); });
EM_JS(int, KroHostCanvasHeight, (), { return Module.kroHost.canvasHeight(); });
EM_JS(void, KroHostPaint, (const uint32_t* pixels, int width, int height),
      { Module.kroHost.paint(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height); });
EM_JS(void, KroHostTitle, (const char* title), { Module.kroHost.title(UTF8ToString(title)); });
EM_JS(void, KroHostTypedLine, (int shown, const char* text),
      { Module.kroHost.typedLine(shown != 0, UTF8ToString(text)); });
EM_JS(void, KroHostEdited, (), { Module.kroHost.edited(); });
// One queued event into `fields` (kind, x, y, button or modifiers) and, for a key, its
// KeyboardEvent.code and .key; 0 when the queue is empty.
EM_JS(int, KroHostTakeEvent, (int* fields, char* code, char* key, int nameBytes), {
  var e = Module.kroHost.takeEvent();
  if (!e) return 0;
  HEAP32[fields >> 2] = e.kind;
  HEAP32[(fields >> 2) + 1] = e.x;
  HEAP32[(fields >> 2) + 2] = e.y;
  HEAP32[(fields >> 2) + 3] = e.detail;
  stringToUTF8(e.code, code, nameBytes);
  stringToUTF8(e.key, key, nameBytes);
  return 1;
});
// Resolves at the next event or after `ms`; true when an event is queued.
EM_ASYNC_JS(int, KroHostWait, (int ms), { return await Module.kroHost.wait(ms); });
// Gives the browser one turn of its event loop (paint, events) and comes straight back.
EM_ASYNC_JS(void, KroHostYield, (), { await Module.kroHost.yieldTurn(); });

// ---------------------------------------------------------------- sizes and timing

namespace {

// The kinds of event the page queues (the same numbers as web/kro_host.js).
enum EventKind : int { EventMove = 1, EventButtonDown, EventButtonUp, EventKeyDown, EventClose, EventResize };

// Buttons as the page numbers them (MouseEvent.button).
constexpr int DomLeft = 0, DomMiddle = 1, DomRight = 2;
// Modifier bits the page sends with a key.
constexpr int ModLeftAlt = 1, ModAnyAlt = 2, ModCtrl = 4, ModNumLock = 8;

constexpr int EventFields = 4;
constexpr int KeyNameBytes = 32;  // the longest KeyboardEvent.code or .key the table knows is far shorter

constexpr double FrameMs = 1000.0 / 60;  // at most one presentation per display refresh
// The page ends a wait at once when an event comes, and a changed picture is presented
// before each wait, so the slices only bound how long a wait goes unlooked at: long ones
// keep a waiting program's cost to the page near nothing.
constexpr int PageIdleWaitMs = 250;
constexpr int PageBlockingWaitMs = 250;
constexpr double PagePumpEveryMs = 1;  // a program busy drawing takes the page's events this often
// A decoder asks some 50 times a millisecond: a look at the clock every so many requests
// keeps the millisecond and costs nothing measurable.
constexpr uint32_t BusyAsksPerLook = 16;
// The canvas's backing store follows its box on the page; beyond this it is not drawn larger.
constexpr int MaxCanvasSide = 4096;

constexpr uint32_t Opaque = 0xFF000000u;  // canvas pixels are R, G, B, A bytes: A is the top byte

}  // namespace

// The name is the one devices.h declares for the window backend's state, whichever
// backend the build has.
struct SdlWindow {
  uint32_t frame[ScreenPixels] = {};  // the screen as presented, pointer included
  uint32_t palette[ScreenColours] = {};
  std::vector<uint32_t> canvas;  // the canvas's pixels: the frame through the view's axis maps
  std::vector<uint16_t> columns, rows;
  int canvasWidth = 0, canvasHeight = 0;
  ViewRect view;
  ShownFrame shown;
  bool lineChanged = false;
  bool resized = false;  // the page changed the canvas's size: the view follows at the next frame
  double lastPresent = -1e9;
  double lastPump = 0;
  double lastYield = 0;
  int emptyPolls = 0;
  uint32_t busyAsks = 0;
  uint64_t presentations = 0;
  uint64_t screenAtOpen = 0;  // the screen's changes when the program first waited
  bool editedTold = false;
  bool dropText = false;  // the next key's character is not typed: its press gave a code
};

namespace {

// ---------------------------------------------------------------- presentation

bool Dirty(const Pc& pc, const SdlWindow& w) { return w.lineChanged || ScreenOrPointerMoved(pc, w.shown) || w.resized; }

// The canvas's size may have changed with the page's layout: the view and its maps follow.
void FitCanvas(SdlWindow& w) {
  w.resized = false;
  const int width = std::clamp(KroHostCanvasWidth(), 1, MaxCanvasSide);
  const int height = std::clamp(KroHostCanvasHeight(), 1, MaxCanvasSide);
  if (width == w.canvasWidth && height == w.canvasHeight) return;
  w.canvasWidth = width;
  w.canvasHeight = height;
  w.view = ViewInWindow(width, height);
  w.canvas.assign(size_t(width) * size_t(height), Opaque);
  w.columns.resize(size_t(w.view.width));
  w.rows.resize(size_t(w.view.height));
  ViewAxisMap(w.view.width, ScreenWidth, w.columns.data());
  ViewAxisMap(w.view.height, ScreenHeight, w.rows.data());
}

void Present(Pc& pc, SdlWindow& w) {
  FitCanvas(w);
  ComposeFrame(pc, w.palette, w.frame);
  if (w.view.width > 0 && w.view.height > 0) {
    DrawViewFrame(w.frame, w.view, w.columns.data(), w.rows.data(), w.canvas.data(), w.canvasWidth);
  }
  KroHostPaint(w.canvas.data(), w.canvasWidth, w.canvasHeight);
  if (w.lineChanged) KroHostTypedLine(pc.devices.lineBeingTyped, pc.devices.typedLine.c_str());
  w.shown = FrameNow(pc);
  w.lineChanged = false;
  w.lastPresent = emscripten_get_now();
  ++w.presentations;
}

void PresentIfDue(Pc& pc, SdlWindow& w, double now) {
  if (now - w.lastPresent >= FrameMs && Dirty(pc, w)) Present(pc, w);
}

// The page learns once that the program changed its screen after it first waited, which
// for an editor means edits the page must not lose without asking (its leave-page prompt).
void TellEdited(const Pc& pc, SdlWindow& w) {
  if (w.editedTold || pc.screen.changes == w.screenAtOpen) return;
  w.editedTold = true;
  KroHostEdited();
}

// ---------------------------------------------------------------- input events

void MarkClosed(Pc& pc) {
  pc.devices.windowClosed = true;
  ClearKeys(pc);
  pc.devices.mouse.held = 0;
}

// A position in the canvas's pixels to the screen pixel under it, by the window's rule.
void MovePointer(Pc& pc, SdlWindow& w, int canvasX, int canvasY) {
  FitCanvas(w);
  const ScreenPoint p = ScreenPointAt(w.view, canvasX, canvasY);
  MouseMovedTo(pc, p.x, p.y);
}

uint16_t ButtonBit(int domButton) {
  switch (domButton) {
    case DomLeft: return MouseLeftBit;
    case DomRight: return MouseRightBit;
    case DomMiddle: return MouseMiddleBit;
    default: return 0;
  }
}

// The key's code from the one key table; its character, when the press gives none of its
// own, is the DOM's `key` when that is one printable character (as typed on the layout).
void KeyDown(Pc& pc, int modifiers, const char* code, const char* key) {
  KeyModifiers mods;
  mods.leftAlt = (modifiers & ModLeftAlt) != 0;
  mods.anyAlt = (modifiers & ModAnyAlt) != 0;
  mods.ctrl = (modifiers & ModCtrl) != 0;
  mods.numLock = (modifiers & ModNumLock) != 0;
  const KeyStroke press = PressOf(KeyRowOfDomCode(code), mods);
  if (press.pushes) PushKey(pc, press.character, press.scan);
  if (press.pushes || press.dropText) return;
  const unsigned char c = (unsigned char)key[0];
  if (c >= 32 && c < 127 && key[1] == 0 && !mods.ctrl) PushKey(pc, c, 0);
}

// Takes every queued event; true when there was any.
bool Pump(Pc& pc, SdlWindow& w) {
  bool any = false;
  int f[EventFields];
  char code[KeyNameBytes], key[KeyNameBytes];
  while (!pc.devices.windowClosed && KroHostTakeEvent(f, code, key, KeyNameBytes)) {
    any = true;
    switch (f[0]) {
      case EventMove: MovePointer(pc, w, f[1], f[2]); break;
      case EventButtonDown:
      case EventButtonUp:
        MovePointer(pc, w, f[1], f[2]);
        MouseButtonChanged(pc, ButtonBit(f[3]), f[0] == EventButtonDown);
        break;
      case EventKeyDown: KeyDown(pc, f[3], code, key); break;
      case EventClose: MarkClosed(pc); break;
      case EventResize: w.resized = true; break;
      default: break;
    }
  }
  w.lastPump = emscripten_get_now();
  return any;
}

// The browser gets a turn at least once a frame, however busy the program is.
void YieldIfDue(SdlWindow& w, double now) {
  if (now - w.lastYield < FrameMs) return;
  KroHostYield();
  w.lastYield = emscripten_get_now();
}

// Waits up to `ms` for an event, presenting a changed picture first; true when one came.
bool WaitForEvent(Pc& pc, SdlWindow& w, int ms) {
  if (Dirty(pc, w)) Present(pc, w);
  TellEdited(pc, w);
  const bool got = KroHostWait(ms) != 0;
  w.lastYield = emscripten_get_now();
  return got && Pump(pc, w);
}

}  // namespace

// ---------------------------------------------------------------- the backend's services

void HandRunToWindowEdition(const PcOptions&, int, const char* const*) {}  // the window is ours

bool OpenWindow(Pc& pc, std::string&) {
  if (pc.devices.window != nullptr) return true;
  auto* w = new SdlWindow;
  for (int i = 0; i < ScreenColours; ++i) {
    const Rgb c = StandardColours[i];
    w->palette[i] = Opaque | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
  }
  w->screenAtOpen = pc.screen.changes;
  w->lastYield = emscripten_get_now();
  pc.devices.window = w;
  KroHostOpen();
  KroHostTitle(pc.devices.windowTitle.c_str());
  Present(pc, *w);
  return true;
}

void CloseWindow(Pc& pc) {
  SdlWindow* w = pc.devices.window;
  if (w == nullptr) return;
  pc.devices.window = nullptr;
  delete w;
  KroHostClose();
}

void SetWindowTitle(Pc& pc, const std::string& title) {
  pc.devices.windowTitle = title;
  if (pc.devices.window != nullptr) KroHostTitle(title.c_str());
}

// As in the window: a program that keeps polling and finds nothing new waits for the next
// event after a few such polls, so a program that waits costs the page next to nothing.
void WindowAsk(Pc& pc, InputAsk ask, bool waiting) {
  SdlWindow& w = *pc.devices.window;
  const bool blocking = ask == InputAsk::KeyWait || ask == InputAsk::LineWait;
  if (!blocking && waiting && w.emptyPolls >= EmptyPollsBeforeWait) {
    if (WaitForEvent(pc, w, PageIdleWaitMs)) w.emptyPolls = 0;
    return;
  }
  // A busy program (a decoder asks at every code) only counts its requests, and looks at
  // the clock every so many: the page's events are taken once a millisecond, the picture
  // presented and the page given its turn once a frame.
  if (!waiting && !blocking) {
    w.emptyPolls = 0;  // busy: the idle count starts again
    if (++w.busyAsks % BusyAsksPerLook != 0) return;
  }
  const double now = emscripten_get_now();
  const bool any = (waiting || now - w.lastPump >= PagePumpEveryMs) && Pump(pc, w);
  if (pc.devices.windowClosed) return;
  PresentIfDue(pc, w, now);
  if (blocking) {
    if (!KeyQueued(pc)) WaitForEvent(pc, w, PageBlockingWaitMs);
    return;
  }
  if (!waiting || any) {
    w.emptyPolls = 0;
    YieldIfDue(w, now);
    return;
  }
  if (++w.emptyPolls >= EmptyPollsBeforeWait && WaitForEvent(pc, w, PageIdleWaitMs)) w.emptyPolls = 0;
}

void WindowAfterDrawing(Pc& pc) {
  SdlWindow& w = *pc.devices.window;
  const double now = emscripten_get_now();
  if (now - w.lastYield < FrameMs) return;
  Pump(pc, w);
  PresentIfDue(pc, w, now);
  YieldIfDue(w, now);
}

void WindowTypedLineChanged(Pc& pc) {
  if (pc.devices.window != nullptr) pc.devices.window->lineChanged = true;
}

void PresentWindowNow(Pc& pc) {
  if (pc.devices.window != nullptr) Present(pc, *pc.devices.window);
}

uint64_t WindowPresentations(const Pc& pc) {
  return pc.devices.window != nullptr ? pc.devices.window->presentations : 0;
}
