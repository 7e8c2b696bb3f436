// Signals that ask a program to end from outside: the session or terminal gone (SIGHUP), a
// shutdown or `kill` (SIGTERM), Ctrl-C in the terminal (SIGINT). The input hub makes each
// the program's close request, as a closed window is, so DABBLER saves, SNAPPO ends as on
// Esc and PICPAK's viewers as on a key. One file per host: close_signals.cpp (POSIX),
// win32/close_signals.cpp (console control events).
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

// The note a close signal leaves: the signal's number, 0 when none is waiting to be taken
// (the handler's one static, defined by the host's file). Read inline at every request for
// input, which a decoding loop makes once per code; taken only with TakeCloseSignal.
extern volatile std::sig_atomic_t closeSignalNote;
inline bool CloseSignalNoted() { return closeSignalNote != 0; }

// The dispositions the watch replaced, put back when it ends (the host's own record).
struct CloseSignalWatch;

// From here to EndCloseSignalWatch a close signal no longer ends the process: it is noted
// for TakeCloseSignal. A signal the process was started ignoring (nohup) stays ignored.
// The dispositions are the process's: watches of machines run side by side nest, the one
// begun last ending first.
CloseSignalWatch* WatchCloseSignals();
// The dispositions put back; returns a close signal noted and not yet taken, or 0.
int EndCloseSignalWatch(CloseSignalWatch* watch);

// The first close signal noted and not yet taken, or 0; taking it clears the note.
int TakeCloseSignal();

// Waits until `in` has input to read (or its end) or a close signal is noted; false for
// the signal. A signal that comes just before the wait ends it as well.
bool WaitForInputOrCloseSignal(FILE* in);

// For the headless script's `signal` line: the close signal named `term`, `hup` or `int`
// (0 for any other name), and that signal sent to the process itself.
int CloseSignalNamed(const std::string& name);
void RaiseCloseSignal(int signal);
