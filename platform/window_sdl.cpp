// The window backend: the screen model shown in an SDL2 window in the 16 EGA colours, with
// the 4:3 shape of the monitors of its time, scaled to fit and resizable; the picture is
// scaled here, by the view's rule (view_geometry.h), so the pointer maps back to the very
// screen pixel drawn under it. Keys come from text input (so "+" and "!" arrive as typed on
// any layout) and from the keys of the key table (key_table.h). The driver's pointer and a
// typed line are drawn at presentation only and never enter the screen model.
//
// SDL2 is loaded when the first window opens (window_library.h). However the window goes
// away - closed through the window manager, destroyed by another X client, or with the X
// server gone - the program is told as by the close key of SetWindowCloseKey.
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/console_font.h"
#include "platform/key_table.h"
#include "platform/pc.h"
#include "platform/presented_frame.h"
#include "platform/view_geometry.h"
#include "platform/window_backend.h"
#include "platform/window_library.h"

// ---------------------------------------------------------------- sizes and timing

namespace {

constexpr Uint32 Opaque = 0xFF000000u;
constexpr int XDestroyNotify = 17;  // Xlib's DestroyNotify, by number: its macros clash

constexpr const char* DefaultTitle = "KRO";
// With no session bus named, D-Bus (which SDL asks for the input method and the screen
// saver) would launch one through the X server, and that can wait for ever: an address
// that refuses at once lets SDL go on without it.
constexpr const char* SessionBusVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* NoSessionBus = "unix:path=/nonexistent/kro-no-session-bus";

}  // namespace

struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;   // the view's size: the picture scaled here
  Uint32 frame[ScreenPixels] = {};  // the picture as presented, pointer included
  ViewRect view;                    // where the picture is drawn in the window
  int outputWidth = 0, outputHeight = 0;
  int textureWidth = 0, textureHeight = 0;
  uint16_t columns[MaxViewSide] = {};  // the screen column of each column of the view
  uint16_t rows[MaxViewSide] = {};     // the screen row of each row of the view
  Uint32 palette[ScreenColours] = {};
  ShownFrame shown;
  bool lineChanged = false;
  bool exposed = true;  // the window needs drawing whatever changed
  Uint32 frameMs = 1000 / DefaultRefreshHz;
  Uint32 lastPresent = 0;
  Uint32 lastPump = 0;
  int emptyPolls = 0;
  uint64_t presentations = 0;
  bool dropText = false;  // the text of a key already taken as Alt or Ctrl with a letter
  // The window went away (closed, destroyed or its server gone); it is taken down when the
  // service that found out returns, never under a caller that still holds it.
  bool closeRequested = false;
  XWatch x;  // the X connection, when the window is on X
};

namespace {

// The table is only asked for while a window is open, which needed it loaded.
const SdlLibrary& Sdl() {
  std::string unused;
  return *LoadSdl(unused);
}

// ---------------------------------------------------------------- presentation

// The pointer's moves matter only while it shows, or when it showed in the last frame.
bool Dirty(const Pc& pc, const SdlWindow& w) { return w.exposed || w.lineChanged || ScreenOrPointerMoved(pc, w.shown); }

// A rectangle of the 640 x 480 layout of the typed line, in window pixels of the view.
SDL_Rect InView(const SdlWindow& w, int x, int y, int width, int height) {
  const int x0 = w.view.x + x * w.view.width / ViewWidth, x1 = w.view.x + (x + width) * w.view.width / ViewWidth;
  const int y0 = w.view.y + y * w.view.height / ViewHeight, y1 = w.view.y + (y + height) * w.view.height / ViewHeight;
  return SDL_Rect{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
}

void DrawTypedLine(const Pc& pc, SdlWindow& w) {
  const SDL_Rect bar = InView(w, 0, ViewHeight - LineBarHeight, ViewWidth, LineBarHeight);
  Sdl().SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  Sdl().RenderFillRect(w.renderer, &bar);
  // The tail of the line that fits, then a cursor.
  const int fits = (ViewWidth - 2 * LineMargin) / LineAdvance - 1;
  std::string text = pc.devices.typedLine;
  if (int(text.size()) > fits) text = text.substr(text.size() - size_t(fits));
  text += '_';
  Sdl().SetRenderDrawColor(w.renderer, 0xFF, 0xFF, 0xFF, 255);
  const int top = ViewHeight - LineBarHeight + (LineBarHeight - FontRows * LineScale) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = (unsigned char)text[i];
    if (c < FontFirst || c > FontLast) continue;
    for (int col = 0; col < FontColumns; ++col) {
      for (int row = 0; row < FontRows; ++row) {
        if (!((FontGlyphs[c - FontFirst][col] >> row) & 1)) continue;
        const SDL_Rect dot =
            InView(w, LineMargin + int(i) * LineAdvance + col * LineScale, top + row * LineScale, LineScale, LineScale);
        Sdl().RenderFillRect(w.renderer, &dot);
      }
    }
  }
}

// False once the X server is gone, also when Xlib has not noticed yet: the drawing
// libraries under the renderer do not survive a present on a dead connection.
bool ConnectionAlive(SdlWindow& w) {
  if (w.x.fd < 0 || w.x.displayLost) return !w.x.displayLost;
  pollfd ready{w.x.fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) w.x.displayLost = true;
  return !w.x.displayLost;
}

// The view for the window's present size, and its axis maps; false when the window has no
// area to draw in (minimised) or no texture of the view's size can be had.
bool FitView(SdlWindow& w) {
  int width = 0, height = 0;
  if (Sdl().GetRendererOutputSize(w.renderer, &width, &height) != 0) return false;
  if (width != w.outputWidth || height != w.outputHeight) {
    w.outputWidth = width;
    w.outputHeight = height;
    w.view = ViewInWindow(width, height);
    ViewAxisMap(w.view.width, ScreenWidth, w.columns);
    ViewAxisMap(w.view.height, ScreenHeight, w.rows);
  }
  if (w.view.width <= 0 || w.view.height <= 0) return false;
  if (w.texture != nullptr && w.textureWidth == w.view.width && w.textureHeight == w.view.height) return true;
  if (w.texture != nullptr) Sdl().DestroyTexture(w.texture);
  // Opaque pixels in the display's own layout: copied to the window as they are, unblended.
  w.texture =
      Sdl().CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w.view.width, w.view.height);
  w.textureWidth = w.texture != nullptr ? w.view.width : 0;
  w.textureHeight = w.texture != nullptr ? w.view.height : 0;
  return w.texture != nullptr;
}

// The bars beside or above and below the view, black.
void DrawBars(SdlWindow& w) {
  const ViewRect& v = w.view;
  const SDL_Rect bars[] = {
      {0, 0, v.x, w.outputHeight},
      {v.x + v.width, 0, w.outputWidth - v.x - v.width, w.outputHeight},
      {v.x, 0, v.width, v.y},
      {v.x, v.y + v.height, v.width, w.outputHeight - v.y - v.height},
  };
  Sdl().SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) Sdl().RenderFillRect(w.renderer, &bar);
  }
}

void Present(Pc& pc, SdlWindow& w) {
  if (w.closeRequested || !ConnectionAlive(w)) return;  // the next look at the events closes it
  if (!FitView(w)) return;
  ComposeFrame(pc, w.palette, w.frame);
  void* pixels = nullptr;
  int pitch = 0;
  if (Sdl().LockTexture(w.texture, nullptr, &pixels, &pitch) != 0) return;
  DrawViewFrame(w.frame, ViewRect{0, 0, w.view.width, w.view.height}, w.columns, w.rows, static_cast<Uint32*>(pixels),
                pitch / int(sizeof(Uint32)));
  Sdl().UnlockTexture(w.texture);
  DrawBars(w);
  const SDL_Rect place{w.view.x, w.view.y, w.view.width, w.view.height};
  Sdl().RenderCopy(w.renderer, w.texture, nullptr, &place);
  if (pc.devices.lineBeingTyped) DrawTypedLine(pc, w);
  Sdl().RenderPresent(w.renderer);
  w.shown = FrameNow(pc);
  w.lineChanged = false;
  w.exposed = false;
  w.lastPresent = Sdl().GetTicks();
  ++w.presentations;
}

// At most one presentation per display refresh, and only of something changed.
void PresentIfDue(Pc& pc, SdlWindow& w) {
  if (Dirty(pc, w) && Sdl().GetTicks() - w.lastPresent >= w.frameMs) Present(pc, w);
}

// Milliseconds until a changed picture may be presented; -1 when nothing changed.
int MsUntilDue(const Pc& pc, const SdlWindow& w) {
  if (!Dirty(pc, w)) return -1;
  const Uint32 since = Sdl().GetTicks() - w.lastPresent;
  return since >= w.frameMs ? 0 : int(w.frameMs - since);
}

// ---------------------------------------------------------------- input events

// From here on the program sees a closed window; the window itself is taken down by
// CloseIfRequested when the backend's service returns.
void MarkClosed(Pc& pc, SdlWindow& w) {
  pc.devices.windowClosed = true;
  ClearKeys(pc);
  pc.devices.mouse.held = 0;
  w.closeRequested = true;
}

// The X server ended, or another client destroyed the window: closed as by the user.
// True when the window is gone.
bool LostUnderUs(Pc& pc, SdlWindow& w) {
  if (w.closeRequested) return true;
  if (w.x.display == nullptr || (!w.x.displayLost && !TakeXWindowErrors(w.x))) return false;
  MarkClosed(pc, w);
  return true;
}

bool DestroysOurWindow(const SdlWindow& w, const SDL_SysWMmsg* message) {
  return message != nullptr && message->subsystem == SDL_SYSWM_X11 && w.x.display != nullptr &&
         message->msg.x11.event.type == XDestroyNotify && message->msg.x11.event.xdestroywindow.window == w.x.window;
}

// The screen pixel drawn under the window pixel, by the rule the picture is drawn with.
void MovePointer(Pc& pc, const SdlWindow& w, int windowX, int windowY) {
  const ScreenPoint at = ScreenPointAt(w.view, windowX, windowY);
  MouseMovedTo(pc, at.x, at.y);
}

uint16_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MouseLeftBit;
    case SDL_BUTTON_RIGHT: return MouseRightBit;
    case SDL_BUTTON_MIDDLE: return MouseMiddleBit;
    default: return 0;
  }
}

void KeyDown(Pc& pc, SdlWindow& w, const SDL_Keysym& key) {
  KeyModifiers modifiers;
  modifiers.leftAlt = (key.mod & KMOD_LALT) != 0;
  modifiers.anyAlt = (key.mod & KMOD_ALT) != 0;
  modifiers.ctrl = (key.mod & KMOD_CTRL) != 0;
  modifiers.numLock = (key.mod & KMOD_NUM) != 0;
  const KeyStroke press = PressOf(KeyRowOfSdl(key.sym), modifiers);
  w.dropText = press.dropText;
  if (press.pushes) PushKey(pc, press.character, press.scan);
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
bool HandleEvent(Pc& pc, SdlWindow& w, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: MarkClosed(pc, w); return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        MarkClosed(pc, w);
        return false;
      }
      // Only what uncovers or resizes the window needs the picture again; focus, pointer
      // entering or leaving, and moves do not.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
        w.exposed = true;
        // The pointer maps by the new size from here on, as the next frame is drawn.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) FitView(w);
      }
      break;
    case SDL_MOUSEMOTION: MovePointer(pc, w, e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
      MovePointer(pc, w, e.button.x, e.button.y);
      MouseButtonChanged(pc, ButtonBit(e.button.button), true);
      break;
    case SDL_MOUSEBUTTONUP:
      MovePointer(pc, w, e.button.x, e.button.y);
      MouseButtonChanged(pc, ButtonBit(e.button.button), false);
      break;
    case SDL_KEYDOWN: KeyDown(pc, w, e.key.keysym); break;
    case SDL_TEXTINPUT: TextInput(pc, w, e.text.text); break;
    case SDL_SYSWMEVENT:
      if (DestroysOurWindow(w, e.syswm.msg)) {
        MarkClosed(pc, w);
        return false;
      }
      break;
    default: break;
  }
  return true;
}

// Takes every waiting event; true when there was any.
bool Pump(Pc& pc, SdlWindow& w) {
  bool any = false;
  SDL_Event e;
  while (!w.closeRequested && Sdl().PollEvent(&e)) {
    any = true;
    if (!HandleEvent(pc, w, e)) break;
  }
  if (!LostUnderUs(pc, w)) w.lastPump = Sdl().GetTicks();
  return any;
}

// The next event within `ms`. On X the wait is on the connection itself: SDL's own wait
// wakes itself through a second connection, which would end the process once the server
// is gone.
bool NextEvent(const SdlWindow& w, SDL_Event& e, int ms) {
  if (w.x.fd < 0) return Sdl().WaitEventTimeout(&e, ms);
  if (Sdl().PollEvent(&e)) return true;
  pollfd ready{w.x.fd, POLLIN, 0};
  if (::poll(&ready, 1, ms) <= 0) return false;
  return Sdl().PollEvent(&e);
}

// Waits up to `ms` for one event, presenting a changed picture as soon as it is due.
bool WaitForEvent(Pc& pc, SdlWindow& w, int ms) {
  const int due = MsUntilDue(pc, w);
  if (due == 0) Present(pc, w);
  const int wait = due > 0 ? std::min(ms, due) : ms;
  SDL_Event e;
  if (!NextEvent(w, e, wait)) {
    if (!LostUnderUs(pc, w)) PresentIfDue(pc, w);
    return false;
  }
  if (HandleEvent(pc, w, e)) Pump(pc, w);
  return true;
}

// Takes the window down once the service that found it gone has finished with it.
void CloseIfRequested(Pc& pc) {
  if (pc.devices.window != nullptr && pc.devices.window->closeRequested) CloseWindow(pc);
}

// WindowAsk's work on a window that stays alive until it returns.
void AskWindow(Pc& pc, SdlWindow& w, InputAsk ask, bool waiting) {
  const bool blocking = ask == InputAsk::KeyWait || ask == InputAsk::LineWait;
  // Well into an idle spell the wait itself takes the events: no separate look first.
  if (!blocking && waiting && w.emptyPolls >= EmptyPollsBeforeWait) {
    if (WaitForEvent(pc, w, IdleWaitMs)) w.emptyPolls = 0;
    return;
  }
  bool any = false;
  if (waiting || Sdl().GetTicks() - w.lastPump >= PumpEveryMs) any = Pump(pc, w);
  if (w.closeRequested) return;
  PresentIfDue(pc, w);
  if (blocking) {
    if (!KeyQueued(pc)) WaitForEvent(pc, w, BlockingWaitMs);
    return;
  }
  if (!waiting || any) {
    w.emptyPolls = 0;
    return;
  }
  if (++w.emptyPolls >= EmptyPollsBeforeWait && WaitForEvent(pc, w, IdleWaitMs)) w.emptyPolls = 0;
}

}  // namespace

// ---------------------------------------------------------------- the backend's services

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0;
}

void WatchX(SdlWindow& w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!Sdl().GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  w.x.window = info.info.x11.window;   // again after the renderer: it may have made the window anew
  if (w.x.display != nullptr) return;  // the connection is watched already
  w.x.display = info.info.x11.display;
  if (!WatchXConnection(w.x)) w.x = XWatch{};
  Sdl().EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the X events come too: DestroyNotify
}

// SDL's video, on a desktop display only: never a console framebuffer or a dummy driver.
bool StartVideo(std::string& why) {
  std::string error;
  if (!DesktopDisplayNamed()) return RefuseWindow(why, "DISPLAY is not set");
  const SdlLibrary* sdl = LoadSdl(error);
  if (sdl == nullptr) {
    return RefuseWindow(why, "SDL2 cannot be loaded (" + error + ")", "install SDL2 (Debian: libsdl2-2.0-0)");
  }
  sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  if (forced == nullptr) sdl->SetHint(SDL_HINT_VIDEODRIVER, Named("DISPLAY") ? "x11" : "wayland");
  if (Named("DISPLAY")) PrepareXlib();
  if (!Named(SessionBusVariable)) ::setenv(SessionBusVariable, NoSessionBus, 0);
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv(Named("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY");
    return RefuseWindow(why, std::string("SDL cannot open a window on ") + display + " (" + sdl->GetError() + ")");
  }
  // A driver forced by SDL_VIDEODRIVER must be a desktop one too: a window nobody sees would
  // leave the program waiting for keys that never come.
  const char* driver = sdl->GetCurrentVideoDriver();
  if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    sdl->Quit();
    return RefuseWindow(why, std::string("SDL_VIDEODRIVER=") + (forced != nullptr ? forced : "") + " shows no window",
                        "unset it");
  }
  return true;
}

}  // namespace

void HandRunToWindowEdition(const PcOptions&, int, const char* const*) {}  // the window is ours

bool OpenWindow(Pc& pc, std::string& why) {
  if (pc.devices.window != nullptr) return true;
  if (!StartVideo(why)) return false;
  int scale = 1;
  SDL_DisplayMode desktop;
  if (Sdl().GetDesktopDisplayMode(0, &desktop) == 0) {
    scale = std::max(1, int(std::min(desktop.w * DesktopShare / ViewWidth, desktop.h * DesktopShare / ViewHeight)));
  }
  auto* w = new SdlWindow;
  const std::string& title = pc.devices.windowTitle.empty() ? DefaultTitle : pc.devices.windowTitle;
  // SDL's software renderer on the display's own framebuffer (shared memory on X) opens
  // in a few milliseconds; an OpenGL renderer loads the GL driver first (under Xvfb Mesa's
  // llvmpipe with LLVM, some 80 ms), and a 640 x 350 picture needs none of its speed.
  // Where the display has no framebuffer of its own, SDL goes on to its other renderers
  // itself. Set in the environment, either hint still wins.
  Sdl().SetHint(SDL_HINT_RENDER_DRIVER, "software");
  Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  w->window = Sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ViewWidth * scale,
                                 ViewHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  // Watched from before it shows: an X server gone while it opens is a closed window too.
  if (w->window != nullptr) WatchX(*w);
  if (w->window != nullptr) w->renderer = Sdl().CreateRenderer(w->window, -1, 0);
  if (w->renderer != nullptr) FitView(*w);
  pc.devices.window = w;
  if (w->texture == nullptr) {
    const std::string error = Sdl().GetError();
    CloseWindow(pc);
    return RefuseWindow(why, "SDL cannot make the window (" + error + ")");
  }
  WatchX(*w);  // the renderer may have made the window again
  Sdl().ShowWindow(w->window);
  for (int i = 0; i < ScreenColours; ++i) {
    const Rgb c = StandardColours[i];
    w->palette[i] = Opaque | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
  }
  SDL_DisplayMode mode;
  if (Sdl().GetCurrentDisplayMode(std::max(0, Sdl().GetWindowDisplayIndex(w->window)), &mode) == 0 &&
      mode.refresh_rate > 0) {
    w->frameMs = Uint32(1000 / mode.refresh_rate);
  }
  Sdl().ShowCursor(SDL_DISABLE);  // over the window only the driver's pointer shows
  Sdl().StartTextInput();
  Present(pc, *w);
  return true;
}

void CloseWindow(Pc& pc) {
  SdlWindow* w = pc.devices.window;
  if (w == nullptr) return;
  pc.devices.window = nullptr;
  if (w->x.displayLost) {
    // Nothing of the window can be taken down without its server, and SDL's closing of its
    // connections would end the process: left as it is, for the process's end.
    UnwatchXConnection(w->x);
    delete w;
    return;
  }
  if (w->texture != nullptr) Sdl().DestroyTexture(w->texture);
  if (w->renderer != nullptr) Sdl().DestroyRenderer(w->renderer);
  if (w->window != nullptr) Sdl().DestroyWindow(w->window);
  // The errors of taking down a window that is gone already arrive here, not after SDL
  // has put Xlib's own handler back (which ends the process).
  UnwatchXConnection(w->x);
  delete w;
  Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  Sdl().Quit();
}

void SetWindowTitle(Pc& pc, const std::string& title) {
  pc.devices.windowTitle = title;
  if (pc.devices.window != nullptr) Sdl().SetWindowTitle(pc.devices.window->window, title.c_str());
}

// A program that keeps asking while it waits, and finds nothing new, waits a few
// milliseconds for the next event after a few such polls, so an idle program costs next
// to no processor; a program that draws between its polls is never slowed.
void WindowAsk(Pc& pc, InputAsk ask, bool waiting) {
  AskWindow(pc, *pc.devices.window, ask, waiting);
  CloseIfRequested(pc);
}

void WindowAfterDrawing(Pc& pc) {
  SdlWindow& w = *pc.devices.window;
  if (Sdl().GetTicks() - w.lastPresent < w.frameMs) return;
  Pump(pc, w);
  PresentIfDue(pc, w);  // nothing is presented once the window went away
  CloseIfRequested(pc);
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
