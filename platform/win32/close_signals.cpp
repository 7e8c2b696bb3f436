// Close signals on Windows (see close_signals.h): the console's control events. Ctrl-C
// and Ctrl-Break stand for SIGINT; the console closed, a logoff or a shutdown for SIGTERM.
// Windows ends the process as soon as the handler of those three returns, so the handler
// waits there until the run has put its files in place (as long as Windows allows).
#include "platform/close_signals.h"

#include <io.h>
#include <windows.h>

#include <csignal>

namespace {

constexpr DWORD WaitSliceMs = 100;    // a console wait looks at the note this often
constexpr DWORD RunEndWaitMs = 4500;  // Windows ends the process 5 s after the console closes

// The handler runs on a thread of its own and reaches no run's machine: besides the note,
// the one static is the event that tells it the run has ended.
HANDLE runEnded = nullptr;

static_assert(sizeof(std::sig_atomic_t) == sizeof(LONG), "the note is changed with the Interlocked calls");
volatile LONG* Note() { return reinterpret_cast<volatile LONG*>(&closeSignalNote); }

BOOL WINAPI NoteControlEvent(DWORD event) {
  const bool sessionEnds = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  ::InterlockedCompareExchange(Note(), sessionEnds ? SIGTERM : SIGINT, 0);
  if (sessionEnds && runEnded != nullptr) ::WaitForSingleObject(runEnded, RunEndWaitMs);
  return TRUE;
}

}  // namespace

volatile std::sig_atomic_t closeSignalNote = 0;

struct CloseSignalWatch {
  bool installed = false;
};

CloseSignalWatch* WatchCloseSignals() {
  auto* watch = new CloseSignalWatch;
  if (runEnded == nullptr) runEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (runEnded != nullptr) ::ResetEvent(runEnded);
  watch->installed = ::SetConsoleCtrlHandler(NoteControlEvent, TRUE) != 0;
  return watch;
}

int EndCloseSignalWatch(CloseSignalWatch* watch) {
  if (watch->installed) ::SetConsoleCtrlHandler(NoteControlEvent, FALSE);
  if (runEnded != nullptr) ::SetEvent(runEnded);
  delete watch;
  return TakeCloseSignal();
}

int TakeCloseSignal() { return int(::InterlockedExchange(Note(), 0)); }

bool WaitForInputOrCloseSignal(FILE* in) {
  const int fd = in != nullptr ? ::_fileno(in) : -1;
  const HANDLE handle = fd >= 0 ? HANDLE(::_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
  // A pipe or a file: the read waits as it always did. A console is waited on in slices.
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_CHAR) return closeSignalNote == 0;
  while (closeSignalNote == 0) {
    if (::WaitForSingleObject(handle, WaitSliceMs) != WAIT_TIMEOUT) break;
  }
  return closeSignalNote == 0;
}

int CloseSignalNamed(const std::string& name) {
  if (name == "term" || name == "hup") return SIGTERM;  // no SIGHUP here: a closed console is SIGTERM
  if (name == "int") return SIGINT;
  return 0;
}

void RaiseCloseSignal(int signal) { ::InterlockedCompareExchange(Note(), LONG(signal), 0); }
