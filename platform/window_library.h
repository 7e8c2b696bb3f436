// SDL2, loaded from the system the first time a window is needed, so a program that never
// shows a window never maps it (or the desktop libraries behind it). Its functions are
// looked up once into a table; the headers give only their types.
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

constexpr const char* SdlLibraryName = "libSDL2-2.0.so.0";  // the system's SDL2, any version 2.x

// One function a line: the formatter lays X-macro lists out unstably.
// clang-format off
#define KRO_SDL_FUNCTIONS(X) \
  X(SetHint) \
  X(getenv) \
  X(InitSubSystem) \
  X(QuitSubSystem) \
  X(Quit) \
  X(GetError) \
  X(GetCurrentVideoDriver) \
  X(GetDesktopDisplayMode) \
  X(GetCurrentDisplayMode) \
  X(CreateWindow) \
  X(GetWindowDisplayIndex) \
  X(SetWindowTitle) \
  X(GetWindowWMInfo) \
  X(DestroyWindow) \
  X(CreateRenderer) \
  X(DestroyRenderer) \
  X(CreateTexture) \
  X(DestroyTexture) \
  X(LockTexture) \
  X(UnlockTexture) \
  X(GetRendererOutputSize) \
  X(SetRenderDrawColor) \
  X(RenderCopy) \
  X(RenderFillRect) \
  X(RenderPresent) \
  X(ShowCursor) \
  X(StartTextInput) \
  X(ShowWindow) \
  X(EventState) \
  X(PollEvent) \
  X(WaitEventTimeout) \
  X(GetTicks)
// clang-format on

struct SdlLibrary {
#define KRO_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  KRO_SDL_FUNCTIONS(KRO_SDL_MEMBER)
#undef KRO_SDL_MEMBER
};

// The table, loaded on the first call; null when SDL2 cannot be loaded, with `error` saying
// why (the same answer on every later call).
const SdlLibrary* LoadSdl(std::string& error);

// ---------------------------------------------------------------- the X connection

// What became of a window's X connection since it was watched.
struct XWatch {
  Display* display = nullptr;
  unsigned long window = 0;  // the X window of the SDL window
  int fd = -1;               // the connection's socket
  bool displayLost = false;  // the connection broke (the X server ended)
};

// Before SDL's X11 driver starts (which keeps the handlers it finds and puts them back when
// it ends): Xlib's errors no longer end the process - a window destroyed by another client
// gives them - and neither does a broken connection by itself.
void PrepareXlib();
// A broken connection of the window sets `displayLost` instead of ending the process.
// False when Xlib cannot be reached.
bool WatchXConnection(XWatch& watch);
// X errors about the watched window since the last call (it was destroyed under us).
bool TakeXWindowErrors(const XWatch& watch);
// Before the connection is closed: answers every request sent so far (their errors are
// taken here), and reports nothing to `watch` any more.
void UnwatchXConnection(XWatch& watch);
