// The keyboard: a queue of key codes fed by the backend in force (the window, the headless
// script, or standard input while no window is open), the hub that every request for input
// passes through, and the console of SNAPPO and DABBLER: text to the console stream, and
// typed lines with Backspace editing read from the keyboard in force.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/pc.h"
#include "platform/window_backend.h"

namespace {

constexpr int InputEndedExitCode = 3;  // the same end as a used-up input script
constexpr uint8_t DeleteCode = 127;    // terminals send it for Backspace

bool ReadsStdin(const Pc& pc) {
  return pc.devices.backend == Backend::Window && pc.devices.window == nullptr && !pc.devices.windowClosed;
}

// Fills the byte buffer from standard input; `wait` blocks for at least one byte.
void FillStdin(Pc& pc, bool wait) {
  StdinKeys& in = pc.devices.stdinKeys;
  if (in.position < in.length || in.ended) return;
  const int fd = fileno(pc.options.in);
  if (fd < 0) {
    in.ended = true;
    return;
  }
  pollfd ready{fd, POLLIN, 0};
  if (!wait && ::poll(&ready, 1, 0) <= 0) return;
  ssize_t got;
  do {
    got = ::read(fd, in.buffer, sizeof in.buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    in.ended = true;
    return;
  }
  in.position = 0;
  in.length = int(got);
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
    if (byte == DeleteCode) byte = KeyBackspace;
    PushKeyCode(pc, byte);
  }
}

[[noreturn]] void StdinEnded(Pc& pc) {
  WriteErrorLine(pc, "Standard input ended while the program waits for a key");
  Halt(pc, InputEndedExitCode);
}

uint8_t PopKeyCode(Pc& pc) {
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
}

void PushKey(Pc& pc, uint8_t character, uint8_t scan) {
  KeyQueue& q = pc.devices.keys;
  if (character == 0) {
    if (q.count + 2 > KeyQueueSize) return;  // both codes or none
    PushKeyCode(pc, 0);
    PushKeyCode(pc, scan);
  } else {
    PushKeyCode(pc, character);
  }
}

void ClearKeys(Pc& pc) { pc.devices.keys = KeyQueue{}; }

// The program asks for input. It is waiting when it asks without having drawn since it
// last asked (a blocking read always is); the headless script and the window's idle rule
// both go by that.
void AskForInput(Pc& pc, InputAsk ask) {
  const bool waiting = ask == InputAsk::KeyWait || ask == InputAsk::LineWait || !pc.screen.drawnSinceAsk;
  pc.screen.drawnSinceAsk = false;
  if (pc.devices.backend == Backend::Headless) {
    HeadlessAsk(pc, ask, waiting);
  } else if (pc.devices.window != nullptr) {
    WindowAsk(pc, ask, waiting);
  } else if (ReadsStdin(pc) && ask != InputAsk::MousePoll) {
    FillStdin(pc, ask != InputAsk::KeyPoll);
    TakeStdinBytes(pc);
  }
}

bool KeyAvailable(Pc& pc) {
  AskForInput(pc, InputAsk::KeyPoll);
  return pc.devices.windowClosed || KeyQueued(pc);
}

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

// The next key of a typed line: -1 at the end of standard input or once the window was
// closed (the line then ends as it stands).
int NextLineKey(Pc& pc) {
  for (;;) {
    if (pc.devices.windowClosed) return -1;
    if (KeyQueued(pc)) return PopKeyCode(pc);
    AskForInput(pc, InputAsk::LineWait);
    if (!KeyQueued(pc) && ReadsStdin(pc) && pc.devices.stdinKeys.ended) return -1;
  }
}

bool TypedLineEchoedByTerminal(const Pc& pc) { return ReadsStdin(pc) && pc.devices.stdinKeys.terminal; }

// ---------------------------------------------------------------- console

namespace {

constexpr size_t TypedLineLimit = 255;  // a text value holds at most 255 bytes
constexpr uint8_t FirstPrintable = 32;

void ShowTypedLine(Pc& pc, bool typing, const std::string& line) {
  if (pc.devices.window == nullptr) return;
  pc.devices.lineBeingTyped = typing;
  pc.devices.typedLine = line;
  WindowTypedLineChanged(pc);
}

}  // namespace

// Standard output goes out first, so the two streams keep their order on one terminal. A
// console that cannot be written is the stop 101 at once, as a failed file write is.
void ConsoleWrite(Pc& pc, const std::string& text) {
  FlushStandardStreams(pc);
  StandardStreams& s = pc.runtime.streams;
  if (s.errFailed || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), pc.options.err) != text.size() || std::fflush(pc.options.err) != 0) {
    s.errFailed = true;
    RunTimeError(pc, ErrShortWrite, "");
  }
  s.errLineOpen = text.back() != '\n';
}

void ConsoleWriteLine(Pc& pc, const std::string& text) { ConsoleWrite(pc, text + "\n"); }

std::string ConsoleReadLine(Pc& pc) {
  std::string line;
  ShowTypedLine(pc, true, line);
  for (;;) {
    const int key = NextLineKey(pc);
    if (key < 0 || key == KeyEnter) break;
    if (key == 0) {
      NextLineKey(pc);  // the scan code of a key without a character: no part of a line
      continue;
    }
    if (key == KeyBackspace) {
      if (!line.empty()) line.pop_back();
    } else if (key >= FirstPrintable && key != DeleteCode && line.size() < TypedLineLimit) {
      line.push_back(char(key));
    }
    ShowTypedLine(pc, true, line);
  }
  if (pc.devices.windowClosed) line.clear();
  ShowTypedLine(pc, false, "");
  if (!TypedLineEchoedByTerminal(pc)) ConsoleWrite(pc, line + "\n");
  return line;
}
