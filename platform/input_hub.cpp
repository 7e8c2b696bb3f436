// The input hub: every request for input (a key test, a key read, a mouse status, the next
// key of a typed line) passes through AskForInput, which asks the source in force: the
// window, the headless script, or standard input while no window is open. The sources fill
// the keyboard's queue of key codes, which the key services read.
#include <cstdio>

#include "platform/close_signals.h"
#include "platform/headless_busy.h"
#include "platform/host_process.h"
#include "platform/pc.h"
#include "platform/window_backend.h"

namespace {

constexpr int InputEndedExitCode = 3;  // the same end as a used-up input script

bool ReadsStdin(const Pc& pc) {
  return pc.devices.backend == Backend::Window && pc.devices.window == nullptr && !pc.devices.windowClosed;
}

// Fills the byte buffer from standard input; `wait` blocks for at least one byte, or
// until a close signal comes.
void FillStdin(Pc& pc, bool wait) {
  StdinKeys& in = pc.devices.stdinKeys;
  if (in.position < in.length || in.ended) return;
  if (wait && !WaitForInputOrCloseSignal(pc.options.in)) return;
  const int got = ReadStandardInput(pc.options.in, in.buffer, int(sizeof in.buffer), wait);
  if (got < 0) in.ended = true;
  if (got <= 0) return;
  in.position = 0;
  in.length = got;
}

// Moves the bytes read so far into the key queue: a line end is Enter, DEL is Backspace.
void TakeStdinBytes(Pc& pc) {
  StdinKeys& in = pc.devices.stdinKeys;
  while (in.position < in.length && pc.devices.keys.count < KeyQueueSize) {
    uint8_t byte = in.buffer[in.position++];
    const bool lineFeedOfReturn = in.afterReturn && byte == '\n';
    in.afterReturn = byte == '\r';
    if (lineFeedOfReturn) continue;
    if (byte == '\n' || byte == '\r') byte = KeyEnter;
    if (byte == KeyDelete) byte = KeyBackspace;
    PushKeyCode(pc, byte);
  }
}

[[noreturn]] void StdinEnded(Pc& pc) {
  WriteErrorLine(pc, "Standard input ended while the program waits for a key");
  Halt(pc, InputEndedExitCode);
}

// A close signal is the program's close request, as a closed window is: the window goes,
// every key read gives the close key, the mouse stands still, typed lines end.
void TakeSignalAsClose(Pc& pc) {
  const int signal = TakeCloseSignal();
  if (signal == 0) return;
  if (pc.devices.closeSignal == 0) pc.devices.closeSignal = signal;
  CloseWindow(pc);
  pc.devices.windowClosed = true;
  CloseBusyWay(pc);
  ClearKeys(pc);
  pc.devices.mouse.held = 0;
}

// A close signal while a line is typed in text mode (SNAPPO's prompt) ends the run there:
// no picture is on the screen to keep, and the line as it stands names no file the user
// chose (an empty one would even be standard input).
[[noreturn]] void EndAtPrompt(Pc& pc) {
  EndConsoleLine(pc);
  Halt(pc, 0);
}

uint8_t PopKeyCode(Pc& pc) {
  NoteInputTaken(pc);
  KeyQueue& q = pc.devices.keys;
  const uint8_t code = q.codes[q.head];
  q.head = (q.head + 1) % KeyQueueSize;
  --q.count;
  return code;
}

}  // namespace

bool KeyQueued(const Pc& pc) { return pc.devices.keys.count > 0; }

void PushKeyCode(Pc& pc, uint8_t code) {
  KeyQueue& q = pc.devices.keys;
  if (q.count == KeyQueueSize) return;
  q.codes[(q.head + q.count) % KeyQueueSize] = code;
  ++q.count;
  CloseBusyWay(pc);  // a busy poll would not see the key
}

void PushKey(Pc& pc, uint8_t character, uint8_t scan) {
  KeyQueue& q = pc.devices.keys;
  if (character == 0) {
    if (q.count + 2 > KeyQueueSize) return;  // both codes or none
    PushKeyCode(pc, ExtendedKeyPrefix);
    PushKeyCode(pc, scan);
  } else {
    PushKeyCode(pc, character);
  }
}

void ClearKeys(Pc& pc) { pc.devices.keys = KeyQueue{}; }

// The program asks for input. It is waiting when it asks without having drawn anything
// new since it last asked (a blocking read always is), unless a status call still has a
// drag to report; the window's idle rule goes by that. The headless script has its own rule.
void AskForInput(Pc& pc, InputAsk ask) {
  // The close signals are caught from the first request for input on (before the window
  // opens, so SDL finds them taken); until then they end the process at once, which loses
  // nothing, as every file is written whole. A note is taken once the source has been
  // asked, so it holds what came meanwhile too; a wait looks at it by itself.
  if (pc.devices.closeSignals == nullptr) pc.devices.closeSignals.reset(WatchCloseSignals());
  // A window opens only once the program wants input (the test here spares the headless
  // and the open window's requests a call).
  if (pc.devices.backend == Backend::Window && pc.devices.window == nullptr) ShowWindowForInput(pc);
  const bool drawn = pc.screen.drawnSinceAsk;
  const bool blocking = ask == InputAsk::KeyWait || ask == InputAsk::LineWait;
  // Repainting what is there already is no drawing; the script keeps the steps for its rule.
  const bool anew = pc.devices.backend != Backend::Headless && DrawnAnew(pc, ask);
  const bool waiting = blocking || (!anew && !(ask == InputAsk::MousePoll && MouseHasMoreToReport(pc)));
  pc.screen.drawnSinceAsk = false;
  if (pc.devices.backend == Backend::Headless) {
    HeadlessAsk(pc, ask, drawn);
  } else if (pc.devices.window != nullptr) {
    WindowAsk(pc, ask, waiting);
  } else if (ReadsStdin(pc) && ask != InputAsk::MousePoll) {
    FillStdin(pc, ask != InputAsk::KeyPoll);
    TakeStdinBytes(pc);
  }
  if (CloseSignalNoted()) TakeSignalAsClose(pc);
}

namespace {

// The full way of a key test, kept out of KeyAvailable so that its short way stays a leaf.
[[gnu::noinline]] bool AskedKeyAvailable(Pc& pc) {
  AskForInput(pc, InputAsk::KeyPoll);
  return pc.devices.windowClosed || KeyQueued(pc);
}

}  // namespace

// Asked once per code by a decoding loop: taken into the loop where the build links
// with link-time optimisation, an ordinary call elsewhere.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] bool KeyAvailable(Pc& pc) {
  // A decoder's poll: one test. The busy way is only open while no key waits.
  if (HeadlessBusyPoll(pc, InputAsk::KeyPoll)) return false;
  return AskedKeyAvailable(pc);
}
#pragma GCC diagnostic pop

uint8_t ReadKeyCode(Pc& pc) {
  for (;;) {
    if (pc.devices.windowClosed) {
      ClearKeys(pc);
      return pc.devices.closeKey;
    }
    if (KeyQueued(pc)) return PopKeyCode(pc);
    AskForInput(pc, InputAsk::KeyWait);
    if (!KeyQueued(pc) && ReadsStdin(pc) && pc.devices.stdinKeys.ended) StdinEnded(pc);
  }
}

void SetWindowCloseKey(Pc& pc, uint8_t key) { pc.devices.closeKey = key; }

bool CloseRequested(Pc& pc) { return pc.devices.windowClosed; }

void EndHeldCloseSignalWatch::operator()(CloseSignalWatch* watch) const { EndCloseSignalWatch(watch); }

int EndCloseSignals(Pc& pc) {
  int signal = pc.devices.closeSignal;
  if (pc.devices.closeSignals != nullptr) {
    const int late = EndCloseSignalWatch(pc.devices.closeSignals.release());
    if (signal == 0) signal = late;
  }
  return signal;
}

// The next key of a typed line: -1 at the end of standard input or once the window was
// closed or a close signal came (the line then ends as it stands).
int NextLineKey(Pc& pc) {
  for (;;) {
    if (pc.devices.windowClosed) {
      if (pc.devices.closeSignal != 0 && pc.screen.mode == ScreenMode::Text) EndAtPrompt(pc);
      return -1;
    }
    if (KeyQueued(pc)) return PopKeyCode(pc);
    AskForInput(pc, InputAsk::LineWait);
    if (!KeyQueued(pc) && ReadsStdin(pc) && pc.devices.stdinKeys.ended) return -1;
  }
}

bool TypedLineEchoedByTerminal(const Pc& pc) { return ReadsStdin(pc) && pc.devices.stdinKeys.terminal; }
