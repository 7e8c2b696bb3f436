// Close signals on POSIX hosts (see close_signals.h): SIGTERM, SIGHUP and SIGINT caught by
// a handler that only notes them; the input hub takes the note at the program's next
// request for input, and a wait for standard input wakes for it.
#include "platform/close_signals.h"

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

constexpr int CloseSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int CloseSignalCount = int(sizeof CloseSignals / sizeof CloseSignals[0]);
// A signal delivered to a thread other than the waiting one (a library's) does not wake
// the wait: it is seen at the end of the slice at the latest.
constexpr long WaitSliceNs = 250L * 1000 * 1000;

void NoteCloseSignal(int signal) {
  if (closeSignalNote == 0) closeSignalNote = signal;
}

sigset_t CloseSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : CloseSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

// The platform's one variable outside the machine: a signal handler gets no context
// through which to reach the run's `Pc`, and a volatile sig_atomic_t is the only thing it
// may safely store into. It holds the first close signal noted and not yet taken; a second
// one while the first is being handled (a save under way) changes nothing.
volatile std::sig_atomic_t closeSignalNote = 0;

struct CloseSignalWatch {
  struct sigaction previous[CloseSignalCount] {};
  bool replaced[CloseSignalCount] = {};
};

CloseSignalWatch* WatchCloseSignals() {
  auto* watch = new CloseSignalWatch;
  struct sigaction note {};
  note.sa_handler = NoteCloseSignal;
  note.sa_mask = CloseSignalSet();  // one handler at a time
  // Every other call goes on as if nothing came (a write to a slow terminal is no lost
  // write); the waits for input wake all the same, as poll is never restarted.
  note.sa_flags = SA_RESTART;
  for (int i = 0; i < CloseSignalCount; ++i) {
    struct sigaction current {};
    if (::sigaction(CloseSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    watch->replaced[i] = ::sigaction(CloseSignals[i], &note, &watch->previous[i]) == 0;
  }
  return watch;
}

int EndCloseSignalWatch(CloseSignalWatch* watch) {
  for (int i = 0; i < CloseSignalCount; ++i) {
    if (watch->replaced[i]) ::sigaction(CloseSignals[i], &watch->previous[i], nullptr);
  }
  delete watch;
  return TakeCloseSignal();
}

int TakeCloseSignal() {
  const int signal = closeSignalNote;
  if (signal != 0) closeSignalNote = 0;
  return signal;
}

bool WaitForInputOrCloseSignal(FILE* in) {
  const int fd = in != nullptr ? fileno(in) : -1;
  if (fd < 0) return closeSignalNote == 0;
  // The close signals are held back between the look at the note and the wait, and let
  // in by ppoll only while it waits: one that comes in between cannot be missed.
  const sigset_t closeSet = CloseSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &closeSet, &previous);
  pollfd ready{fd, POLLIN, 0};
  const timespec slice{0, WaitSliceNs};
  while (closeSignalNote == 0) {
    const int n = ::ppoll(&ready, 1, &slice, &previous);
    if (n > 0 || (n < 0 && errno != EINTR)) break;  // input, its end, or a fault the read reports
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return closeSignalNote == 0;
}

int CloseSignalNamed(const std::string& name) {
  if (name == "term") return SIGTERM;
  if (name == "hup") return SIGHUP;
  if (name == "int") return SIGINT;
  return 0;
}

void RaiseCloseSignal(int signal) { std::raise(signal); }
