// Close requests in the browser (see close_signals.h). There are no signals here; what
// stands for one is the page's close button pressed while no screen shows, as a terminal
// that goes away hangs its program up. The page notes it (web/kro_host.js calls
// KroNoteCloseRequest), the input hub takes it at the program's next request for input,
// and a wait for standard input wakes for it. With a screen showing, the button closes it as the window's close does.
#include "platform/close_signals.h"

#include <emscripten.h>

#include <csignal>
#include <string>

// True when standard input has bytes or has ended.
EM_JS(int, KroHostInputReady, (), { return Module.kroHost.inputReady(); });
EM_ASYNC_JS(void, KroHostWaitForAnyInput, (int ms), { await Module.kroHost.waitForInput(ms); });

namespace {

constexpr int WaitSliceMs = 100;

}  // namespace

// The page's close while no screen shows, as the signal's number (the hub reads it inline
// at every request for input); set only by KroNoteCloseRequest, which the page calls.
volatile std::sig_atomic_t closeSignalNote = 0;

extern "C" EMSCRIPTEN_KEEPALIVE void KroNoteCloseRequest(int signal) {
  if (closeSignalNote == 0) closeSignalNote = signal;
}

struct CloseSignalWatch {};

CloseSignalWatch* WatchCloseSignals() { return new CloseSignalWatch; }

int EndCloseSignalWatch(CloseSignalWatch* watch) {
  delete watch;
  return TakeCloseSignal();
}

int TakeCloseSignal() {
  const int signal = closeSignalNote;
  if (signal != 0) closeSignalNote = 0;
  return signal;
}

bool WaitForInputOrCloseSignal(FILE*) {
  for (;;) {
    if (closeSignalNote != 0) return false;
    if (KroHostInputReady() != 0) return true;
    KroHostWaitForAnyInput(WaitSliceMs);
  }
}

int CloseSignalNamed(const std::string& name) {
  if (name == "term") return SIGTERM;
  if (name == "hup") return SIGHUP;
  if (name == "int") return SIGINT;
  return 0;
}

void RaiseCloseSignal(int signal) { KroNoteCloseRequest(signal); }
