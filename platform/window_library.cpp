// Loading SDL2 at run time, and the Xlib handlers that keep a lost window from ending the
// process. Both libraries are the system's: found by their sonames wherever the programs
// are installed.
#include "platform/window_library.h"

#include <dlfcn.h>

#include "platform/system_library.h"

namespace {

constexpr const char* XlibName = "libX11.so.6";  // loaded by SDL's X11 driver already
constexpr int XBadWindow = 3;                    // Xlib's error codes, by number: the
constexpr int XBadDrawable = 9;                  // names clash with nothing here

struct LoadedSdl {
  bool tried = false;
  SdlLibrary table;
  std::string error;
};

// The library is the process's, loaded once whatever machine asks for it first.
LoadedSdl& Loaded() {
  static LoadedSdl loaded;
  return loaded;
}

// Xlib's error handlers are process-wide and get no context: what they see is kept here.
struct XErrorRecord {
  static constexpr int Kept = 8;  // the resources of the latest window errors
  unsigned long resources[Kept] = {};
  int count = 0;
};
XErrorRecord& Errors() {
  static XErrorRecord record;
  return record;
}

int RecordXError(Display*, XErrorEvent* error) {
  if (error->error_code == XBadWindow || error->error_code == XBadDrawable) {
    XErrorRecord& record = Errors();
    record.resources[record.count++ % XErrorRecord::Kept] = error->resourceid;
  }
  return 0;  // the request failed; the program goes on
}

int QuietIOError(Display*) { return 0; }  // the exit handler decides; nothing printed

void ConnectionLost(Display*, void* data) {
  if (data != nullptr) static_cast<XWatch*>(data)->displayLost = true;
  // Returning keeps the process: Xlib then answers every later call on the connection
  // without the server.
}

struct Xlib {
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XSetIOErrorHandler) setIOErrorHandler = nullptr;
  decltype(&XSetIOErrorExitHandler) setIOErrorExitHandler = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XConnectionNumber) connectionNumber = nullptr;
};

bool FindXlib(Xlib& x) {
  void* library = ::dlopen(XlibName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(::dlsym(library, "XSetErrorHandler"));
  x.setIOErrorHandler = reinterpret_cast<decltype(x.setIOErrorHandler)>(::dlsym(library, "XSetIOErrorHandler"));
  // Xlib 1.7 and later; without it a broken connection still ends the process.
  x.setIOErrorExitHandler =
      reinterpret_cast<decltype(x.setIOErrorExitHandler)>(::dlsym(library, "XSetIOErrorExitHandler"));
  x.sync = reinterpret_cast<decltype(x.sync)>(::dlsym(library, "XSync"));
  x.connectionNumber = reinterpret_cast<decltype(x.connectionNumber)>(::dlsym(library, "XConnectionNumber"));
  ::dlclose(library);  // the first call's load stays: SDL's X11 driver needs it too
  return x.setErrorHandler != nullptr && x.setIOErrorHandler != nullptr && x.sync != nullptr &&
         x.connectionNumber != nullptr;
}

}  // namespace

const SdlLibrary* LoadSdl(std::string& error) {
  LoadedSdl& loaded = Loaded();
  if (!loaded.tried) {
    loaded.tried = true;
    if (void* library = OpenSystemLibrary(SdlLibraryName, loaded.error)) {
      void* function = nullptr;
      bool complete = true;
#define KRO_SDL_LOOK_UP(name)                                                                                 \
  if (complete && (complete = LookUpFunction(library, SdlLibraryName, "SDL_" #name, function, loaded.error))) \
    loaded.table.name = reinterpret_cast<decltype(loaded.table.name)>(function);
      KRO_SDL_FUNCTIONS(KRO_SDL_LOOK_UP)
#undef KRO_SDL_LOOK_UP
      if (!complete) ::dlclose(library);
    }
  }
  error = loaded.error;
  return loaded.error.empty() ? &loaded.table : nullptr;
}

void PrepareXlib() {
  Xlib x;
  if (!FindXlib(x)) return;
  static void* const held = ::dlopen(XlibName, RTLD_NOW | RTLD_LOCAL);  // loaded for good
  (void)held;
  x.setErrorHandler(RecordXError);
  x.setIOErrorHandler(QuietIOError);
}

bool WatchXConnection(XWatch& watch) {
  Xlib x;
  if (watch.display == nullptr || !FindXlib(x)) return false;
  if (x.setIOErrorExitHandler != nullptr) x.setIOErrorExitHandler(watch.display, ConnectionLost, &watch);
  watch.fd = x.connectionNumber(watch.display);
  Errors() = XErrorRecord{};
  return true;
}

bool TakeXWindowErrors(const XWatch& watch) {
  XErrorRecord& record = Errors();
  bool named = false;
  for (int i = 0; i < XErrorRecord::Kept && i < record.count; ++i) named |= record.resources[i] == watch.window;
  record = XErrorRecord{};
  return named;
}

void UnwatchXConnection(XWatch& watch) {
  Xlib x;
  if (watch.display != nullptr && FindXlib(x)) {
    x.sync(watch.display, False);  // after a broken connection Xlib answers without the server
    if (x.setIOErrorExitHandler != nullptr) x.setIOErrorExitHandler(watch.display, ConnectionLost, nullptr);
  }
  watch.display = nullptr;
}
