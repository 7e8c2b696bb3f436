// The window backend: the screen model shown in an SDL2 window in the 16 EGA colours, with
// the 4:3 shape of the monitors of its time, scaled to fit and resizable. Keys come from
// text input (so "+" and "!" arrive as typed on any layout) and from the keys without a
// character; the mouse is mapped back to screen pixels. The driver's pointer and a typed
// line are drawn at presentation only and never enter the screen model.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/console_font.h"
#include "platform/key_codes.h"
#include "platform/pc.h"
#include "platform/window_backend.h"

// ---------------------------------------------------------------- sizes and timing

namespace {

constexpr int ViewWidth = 640;   // the logical view: the screen at the 4:3 monitor shape
constexpr int ViewHeight = 480;
constexpr double DesktopShare = 0.9;  // the first window takes at most this of the desktop
constexpr int DefaultRefreshHz = 60;

constexpr int EmptyPollsBeforeWait = 3;  // polls that find nothing new before the idle wait
// Half a frame: an event ends the wait at once, so input still arrives within a frame, and
// an idle program wakes little enough to stay well under 2% of a core.
constexpr int IdleWaitMs = 8;
constexpr int BlockingWaitMs = 10;       // one wait slice of ReadKeyCode or a typed line
constexpr Uint32 PumpEveryMs = 1;        // a program busy drawing takes events this often

constexpr int LineBarHeight = 18;  // the typed line over the bottom of the window
constexpr int LineScale = 2;
constexpr int LineAdvance = (FontColumns + 1) * LineScale;
constexpr int LineMargin = 4;

constexpr Uint32 Opaque = 0xFF000000u;

// The driver's pointer: X outline, . fill; its hot spot is the top left.
constexpr const char* PointerShape[] = {
    "X          ", "XX         ", "X.X        ", "X..X       ", "X...X      ", "X....X     ",
    "X.....X    ", "X......X   ", "X.......X  ", "X........X ", "X.....XXXXX", "X..X..X    ",
    "X.X X..X   ", "XX  X..X   ", "X    X..X  ", "     X..X  ", "      XX   ",
};

}  // namespace

struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  Uint32 frame[ScreenPixels] = {};  // the picture as presented, pointer included
  Uint32 palette[ScreenColours] = {};
  uint64_t shownScreen = ~uint64_t(0);
  uint64_t shownMouse = ~uint64_t(0);
  bool shownWithPointer = false;
  bool lineChanged = false;
  bool exposed = true;  // the window needs drawing whatever changed
  Uint32 frameMs = 1000 / DefaultRefreshHz;
  Uint32 lastPresent = 0;
  Uint32 lastPump = 0;
  int emptyPolls = 0;
  uint64_t presentations = 0;
  bool dropText = false;  // the text of a key already taken as Alt or Ctrl with a letter
};

namespace {

// ---------------------------------------------------------------- presentation

bool PointerShown(const Pc& pc) { return pc.devices.mouse.everReset && pc.devices.mouse.visibility == 0; }

// The pointer's moves matter only while it shows, or when it showed in the last frame.
bool Dirty(const Pc& pc, const SdlWindow& w) {
  const bool pointerMatters = PointerShown(pc) || w.shownWithPointer;
  return w.exposed || w.lineChanged || w.shownScreen != pc.screen.changes ||
         (pointerMatters && w.shownMouse != pc.devices.mouse.changes);
}

void ComposeFrame(const Pc& pc, SdlWindow& w) {
  const uint8_t* pixels = &pc.screen.pixels[0][0];
  for (int i = 0; i < ScreenPixels; ++i) w.frame[i] = w.palette[pixels[i] & ColourMask];
  if (!PointerShown(pc)) return;
  const int px = pc.devices.mouse.x, py = pc.devices.mouse.y;
  for (int row = 0; row < int(sizeof PointerShape / sizeof PointerShape[0]); ++row) {
    for (int col = 0; PointerShape[row][col] != 0; ++col) {
      const char c = PointerShape[row][col];
      const int x = px + col, y = py + row;
      if (c == ' ' || x >= ScreenWidth || y >= ScreenHeight) continue;
      w.frame[y * ScreenWidth + x] = c == 'X' ? w.palette[0] : w.palette[15];
    }
  }
}

void DrawTypedLine(const Pc& pc, SdlWindow& w) {
  SDL_Rect bar{0, ViewHeight - LineBarHeight, ViewWidth, LineBarHeight};
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderFillRect(w.renderer, &bar);
  // The tail of the line that fits, then a cursor.
  const int fits = (ViewWidth - 2 * LineMargin) / LineAdvance - 1;
  std::string text = pc.devices.typedLine;
  if (int(text.size()) > fits) text = text.substr(text.size() - size_t(fits));
  text += '_';
  SDL_SetRenderDrawColor(w.renderer, 0xFF, 0xFF, 0xFF, 255);
  const int top = ViewHeight - LineBarHeight + (LineBarHeight - FontRows * LineScale) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = (unsigned char)text[i];
    if (c < FontFirst || c > FontLast) continue;
    for (int col = 0; col < FontColumns; ++col) {
      for (int row = 0; row < FontRows; ++row) {
        if (!((FontGlyphs[c - FontFirst][col] >> row) & 1)) continue;
        SDL_Rect dot{LineMargin + int(i) * LineAdvance + col * LineScale, top + row * LineScale, LineScale,
                     LineScale};
        SDL_RenderFillRect(w.renderer, &dot);
      }
    }
  }
}

void Present(Pc& pc, SdlWindow& w) {
  ComposeFrame(pc, w);
  SDL_UpdateTexture(w.texture, nullptr, w.frame, ScreenWidth * int(sizeof(Uint32)));
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  if (pc.devices.lineBeingTyped) DrawTypedLine(pc, w);
  SDL_RenderPresent(w.renderer);
  w.shownScreen = pc.screen.changes;
  w.shownMouse = pc.devices.mouse.changes;
  w.shownWithPointer = PointerShown(pc);
  w.lineChanged = false;
  w.exposed = false;
  w.lastPresent = SDL_GetTicks();
  ++w.presentations;
}

// At most one presentation per display refresh, and only of something changed.
void PresentIfDue(Pc& pc, SdlWindow& w) {
  if (Dirty(pc, w) && SDL_GetTicks() - w.lastPresent >= w.frameMs) Present(pc, w);
}

// Milliseconds until a changed picture may be presented; -1 when nothing changed.
int MsUntilDue(const Pc& pc, const SdlWindow& w) {
  if (!Dirty(pc, w)) return -1;
  const Uint32 since = SDL_GetTicks() - w.lastPresent;
  return since >= w.frameMs ? 0 : int(w.frameMs - since);
}

// ---------------------------------------------------------------- input events

void MarkClosed(Pc& pc) {
  pc.devices.windowClosed = true;
  ClearKeys(pc);
  pc.devices.mouse.held = 0;
  CloseWindow(pc);
}

void MovePointer(Pc& pc, int viewX, int viewY) { MouseMovedTo(pc, viewX, viewY * ScreenHeight / ViewHeight); }

uint16_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MouseLeftBit;
    case SDL_BUTTON_RIGHT: return MouseRightBit;
    case SDL_BUTTON_MIDDLE: return MouseMiddleBit;
    default: return 0;
  }
}

// Scan code of a key without a character; 0 when the key has a character or none.
uint8_t ScanOf(SDL_Keycode key, Uint16 mod) {
  if (key >= SDLK_F1 && key <= SDLK_F12) return FunctionKeyScan(int(key - SDLK_F1) + 1);
  switch (key) {
    case SDLK_HOME: return ScanHome;
    case SDLK_UP: return ScanUp;
    case SDLK_PAGEUP: return ScanPgUp;
    case SDLK_LEFT: return ScanLeft;
    case SDLK_RIGHT: return ScanRight;
    case SDLK_END: return ScanEnd;
    case SDLK_DOWN: return ScanDown;
    case SDLK_PAGEDOWN: return ScanPgDn;
    case SDLK_INSERT: return ScanIns;
    case SDLK_DELETE: return ScanDel;
    default: break;
  }
  if (mod & KMOD_NUM) return 0;  // with NumLock the keypad types digits (text input)
  switch (key) {
    case SDLK_KP_7: return ScanHome;
    case SDLK_KP_8: return ScanUp;
    case SDLK_KP_9: return ScanPgUp;
    case SDLK_KP_4: return ScanLeft;
    case SDLK_KP_6: return ScanRight;
    case SDLK_KP_1: return ScanEnd;
    case SDLK_KP_2: return ScanDown;
    case SDLK_KP_3: return ScanPgDn;
    case SDLK_KP_0: return ScanIns;
    case SDLK_KP_PERIOD: return ScanDel;
    default: return 0;
  }
}

void KeyDown(Pc& pc, SdlWindow& w, const SDL_Keysym& key) {
  w.dropText = false;
  const bool letterOrDigit = (key.sym >= SDLK_a && key.sym <= SDLK_z) || (key.sym >= SDLK_0 && key.sym <= SDLK_9);
  // Only the left Alt: the right one is AltGr on many layouts, and types characters.
  if ((key.mod & KMOD_LALT) && letterOrDigit) {
    PushKey(pc, 0, AltKeyScan(char(key.sym)));
    w.dropText = true;
    return;
  }
  if ((key.mod & KMOD_CTRL) && !(key.mod & KMOD_ALT) && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    PushKey(pc, uint8_t(key.sym - SDLK_a + 1), 0);  // Ctrl with a letter: its control code
    w.dropText = true;
    return;
  }
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: PushKey(pc, KeyEnter, 0); return;
    case SDLK_ESCAPE: PushKey(pc, KeyEsc, 0); return;
    case SDLK_BACKSPACE: PushKey(pc, KeyBackspace, 0); return;
    case SDLK_TAB: PushKey(pc, KeyTab, 0); return;
    default: break;
  }
  if (const uint8_t scan = ScanOf(key.sym, key.mod)) PushKey(pc, 0, scan);
}

// Characters of the typed text; those outside plain ASCII have no code of the machine.
void TextInput(Pc& pc, SdlWindow& w, const char* text) {
  if (w.dropText) {
    w.dropText = false;
    return;
  }
  for (const char* p = text; *p != 0; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c >= FontFirst && c <= FontLast) PushKey(pc, c, 0);
  }
}

// Handles one event; false once the window is gone.
bool HandleEvent(Pc& pc, const SDL_Event& e) {
  SdlWindow& w = *pc.devices.window;
  switch (e.type) {
    case SDL_QUIT:
      MarkClosed(pc);
      return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        MarkClosed(pc);
        return false;
      }
      // Only what uncovers or resizes the window needs the picture again; focus, pointer
      // entering or leaving, and moves do not.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
        w.exposed = true;
      }
      break;
    case SDL_MOUSEMOTION:
      MovePointer(pc, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      MovePointer(pc, e.button.x, e.button.y);
      MouseButtonChanged(pc, ButtonBit(e.button.button), true);
      break;
    case SDL_MOUSEBUTTONUP:
      MovePointer(pc, e.button.x, e.button.y);
      MouseButtonChanged(pc, ButtonBit(e.button.button), false);
      break;
    case SDL_KEYDOWN:
      KeyDown(pc, w, e.key.keysym);
      break;
    case SDL_TEXTINPUT:
      TextInput(pc, w, e.text.text);
      break;
    default:
      break;
  }
  return true;
}

// Takes every waiting event; true when there was any.
bool Pump(Pc& pc) {
  bool any = false;
  SDL_Event e;
  while (pc.devices.window != nullptr && SDL_PollEvent(&e)) {
    any = true;
    if (!HandleEvent(pc, e)) break;
  }
  if (pc.devices.window != nullptr) pc.devices.window->lastPump = SDL_GetTicks();
  return any;
}

// Waits up to `ms` for one event, presenting a changed picture as soon as it is due.
bool WaitForEvent(Pc& pc, int ms) {
  SdlWindow& w = *pc.devices.window;
  const int due = MsUntilDue(pc, w);
  if (due == 0) Present(pc, w);
  const int wait = due > 0 ? std::min(ms, due) : ms;
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, wait)) {
    PresentIfDue(pc, w);
    return false;
  }
  if (HandleEvent(pc, e)) Pump(pc);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the backend's services

bool OpenWindow(Pc& pc) {
  if (pc.devices.window != nullptr) return true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only a desktop display will do: never a console framebuffer or a dummy driver.
  const char* x = SDL_getenv("DISPLAY");
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, x != nullptr && *x ? "x11" : "wayland");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // A driver forced by SDL_VIDEODRIVER must be a desktop one too: a window nobody sees would
  // leave the program waiting for keys that never come.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return false;
  }
  int scale = 1;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    scale = std::max(1, int(std::min(desktop.w * DesktopShare / ViewWidth, desktop.h * DesktopShare / ViewHeight)));
  }
  auto* w = new SdlWindow;
  w->window = SDL_CreateWindow("KRO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ViewWidth * scale,
                               ViewHeight * scale, SDL_WINDOW_RESIZABLE);
  if (w->window != nullptr) w->renderer = SDL_CreateRenderer(w->window, -1, 0);
  if (w->renderer != nullptr) {
    SDL_RenderSetLogicalSize(w->renderer, ViewWidth, ViewHeight);
    w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   ScreenWidth, ScreenHeight);
  }
  pc.devices.window = w;
  if (w->texture == nullptr) {
    CloseWindow(pc);
    return false;
  }
  for (int i = 0; i < ScreenColours; ++i) {
    const Rgb c = StandardColours[i];
    w->palette[i] = Opaque | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(w->window)), &mode) == 0 &&
      mode.refresh_rate > 0) {
    w->frameMs = Uint32(1000 / mode.refresh_rate);
  }
  SDL_ShowCursor(SDL_DISABLE);  // over the window only the driver's pointer shows
  SDL_StartTextInput();
  Present(pc, *w);
  return true;
}

void CloseWindow(Pc& pc) {
  SdlWindow* w = pc.devices.window;
  if (w == nullptr) return;
  pc.devices.window = nullptr;
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  delete w;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// A program that keeps asking while it waits, and finds nothing new, waits a few
// milliseconds for the next event after a few such polls, so an idle program costs next
// to no processor; a program that draws between its polls is never slowed.
void WindowAsk(Pc& pc, InputAsk ask, bool waiting) {
  SdlWindow* w = pc.devices.window;
  const bool blocking = ask == InputAsk::KeyWait || ask == InputAsk::LineWait;
  // Well into an idle spell the wait itself takes the events: no separate look first.
  if (!blocking && waiting && w->emptyPolls >= EmptyPollsBeforeWait) {
    if (WaitForEvent(pc, IdleWaitMs) && pc.devices.window != nullptr) w->emptyPolls = 0;
    return;
  }
  bool any = false;
  if (waiting || SDL_GetTicks() - w->lastPump >= PumpEveryMs) any = Pump(pc);
  if (pc.devices.window == nullptr) return;
  PresentIfDue(pc, *w);
  if (blocking) {
    if (!KeyQueued(pc)) WaitForEvent(pc, BlockingWaitMs);
    return;
  }
  if (!waiting || any) {
    w->emptyPolls = 0;
    return;
  }
  if (++w->emptyPolls >= EmptyPollsBeforeWait && WaitForEvent(pc, IdleWaitMs) && pc.devices.window != nullptr) {
    w->emptyPolls = 0;
  }
}

void WindowAfterDrawing(Pc& pc) {
  SdlWindow& w = *pc.devices.window;
  if (SDL_GetTicks() - w.lastPresent < w.frameMs) return;
  Pump(pc);
  if (pc.devices.window != nullptr) PresentIfDue(pc, w);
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
