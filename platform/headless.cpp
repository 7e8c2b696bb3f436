// The headless backend: no window; keys and the mouse are played from an input script,
// one line at a time, by the program's own requests for input, so every run of a script
// is the same run.
//
// Timing: the script plays a person who waits for the program to settle before each
// action. A line is handed over when the program waits: it reads a key or a typed line
// with none waiting, or it asks for input the way it already asked since it last took
// anything new (a key read, a status call that reports a change) and in between changed
// no pixel and drew nothing, or drew exactly what it drew in the round before. So a loop
// that draws something new between its polls (a decoder) is busy and gets no line, a loop
// that paints again what is there already is not, and a line comes only once a pass of
// the program's loop has finished with what the line before brought.
// Keys go into the keyboard buffer at once, as typed ahead. A line marked `now` is handed
// over at the next request, busy or not. A program that asks again and again without ever
// waiting, or a key with no room in the buffer, ends the run naming the line.
//
// A `shot` writes the screen model as a PNG (png_writer.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/close_signals.h"
#include "platform/headless_busy.h"
#include "platform/host_files.h"
#include "platform/key_codes.h"
#include "platform/pc.h"
#include "platform/png_writer.h"

namespace {

constexpr int ScriptExitCode = 3;            // script missing, malformed, used up or stuck
constexpr size_t ScriptByteLimit = 4 << 20;  // scripts are a few thousand lines at most
constexpr size_t ScriptReadPiece = 4096;
constexpr const char* NowPrefix = "now ";

struct NamedKey {
  const char* name;
  uint8_t character;  // 0: a key without a character
  uint8_t scan;
};

constexpr NamedKey NamedKeys[] = {
    {"esc", KeyEsc, 0},
    {"enter", KeyEnter, 0},
    {"space", ' ', 0},
    {"tab", KeyTab, 0},
    {"backspace", KeyBackspace, 0},
    {"up", 0, ScanUp},
    {"down", 0, ScanDown},
    {"left", 0, ScanLeft},
    {"right", 0, ScanRight},
    {"home", 0, ScanHome},
    {"end", 0, ScanEnd},
    {"pgup", 0, ScanPgUp},
    {"pgdn", 0, ScanPgDn},
    {"ins", 0, ScanIns},
    {"del", 0, ScanDel},
};

void SetKey(ScriptCommand& command, uint8_t character, uint8_t scan) {
  command.kind = ScriptKind::Key;
  if (character != 0) {
    command.codes[0] = character;
    command.codeCount = 1;
  } else {
    command.codes[0] = ExtendedKeyPrefix;
    command.codes[1] = scan;
    command.codeCount = 2;
  }
}

bool ParseKey(const std::string& argument, ScriptCommand& command) {
  if (argument.size() == 1) {
    SetKey(command, uint8_t(argument[0]), 0);
    return argument[0] != 0;
  }
  const std::string name = LowerCase(argument);
  for (const NamedKey& key : NamedKeys) {
    if (name == key.name) {
      SetKey(command, key.character, key.scan);
      return true;
    }
  }
  if (name.size() >= 2 && name[0] == 'f') {
    const std::string digits = name.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int n = std::atoi(digits.c_str());
      if (n >= 1 && n <= 12) {
        SetKey(command, 0, FunctionKeyScan(n));
        return true;
      }
    }
  }
  if (name.size() == 5 && name.compare(0, 4, "alt-") == 0 && AltKeyScan(name[4]) != 0) {
    SetKey(command, 0, AltKeyScan(name[4]));
    return true;
  }
  return false;
}

bool ParseInteger(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.find_first_not_of("0123456789", i) != std::string::npos) return false;
  value = std::atoi(text.c_str());
  return true;
}

bool ParseButton(const std::string& name, uint16_t& button) {
  if (name == "left") button = MouseLeftBit;
  else if (name == "right") button = MouseRightBit;
  else if (name == "middle") button = MouseMiddleBit;
  else return false;
  return true;
}

// The argument without the blanks after it; a lone blank stays (it is `key`'s character).
std::string TrimEnd(const std::string& text) {
  if (text.size() <= 1) return text;
  const size_t end = text.find_last_not_of(" \t");
  return end == std::string::npos ? " " : text.substr(0, end + 1);
}

// The words of `text` between blanks (spaces, tabs and the like).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r\n\v\f", at)) != std::string::npos) {
    const size_t end = text.find_first_of(" \t\r\n\v\f", at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// One line of the script into commands (a `type` line gives one per character).
bool ParseCommand(const std::string& line, std::vector<ScriptCommand>& commands) {
  const size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string typed = space == std::string::npos ? "" : line.substr(space + 1);
  const std::string rest = TrimEnd(typed);
  ScriptCommand command;
  if (word == "key") {
    if (!ParseKey(rest, command)) return false;
    commands.push_back(command);
  } else if (word == "type") {
    for (char c : typed) {
      if (c == 0) return false;  // a NUL byte is no keystroke of the keyboard
      SetKey(command, uint8_t(c), 0);
      commands.push_back(command);
    }
  } else if (word == "mouse") {
    const std::vector<std::string> fields = Words(rest);
    if (fields.size() != 2 || !ParseInteger(fields[0], command.x) || !ParseInteger(fields[1], command.y)) return false;
    command.kind = ScriptKind::Mouse;
    commands.push_back(command);
  } else if (word == "press" || word == "release") {
    if (!ParseButton(rest, command.button)) return false;
    command.kind = word == "press" ? ScriptKind::Press : ScriptKind::Release;
    commands.push_back(command);
  } else if (word == "signal") {
    command.kind = ScriptKind::Signal;
    command.signal = CloseSignalNamed(LowerCase(rest));
    if (command.signal == 0) return false;
    commands.push_back(command);
  } else if (word == "shot") {
    if (rest.empty()) return false;
    command.kind = ScriptKind::Shot;
    command.file = rest;
    commands.push_back(command);
  } else {
    return false;
  }
  return true;
}

// A line with its number; `now` before a command marks what it gives.
bool ParseLine(const std::string& line, int number, std::vector<ScriptCommand>& commands) {
  const bool now = line.compare(0, std::strlen(NowPrefix), NowPrefix) == 0;
  const size_t first = commands.size();
  if (!ParseCommand(now ? line.substr(std::strlen(NowPrefix)) : line, commands)) return false;
  for (size_t i = first; i < commands.size(); ++i) {
    commands[i].line = number;
    commands[i].now = now;
  }
  return true;
}

[[noreturn]] void ScriptStop(Pc& pc, const std::string& message) {
  WriteErrorLine(pc, message);
  Halt(pc, ScriptExitCode);
}

void WriteShot(Pc& pc, const std::string& file) {
  std::vector<uint8_t> png;
  std::string error;
  if (!EncodeScreenPng(pc.screen.pixels, png, error)) {
    ScriptStop(pc, "Input script: cannot write the shot " + file + " (" + error + ")");
  }
  std::FILE* out = HostOpenStream(file, "wb");
  const bool written = out != nullptr && std::fwrite(png.data(), 1, png.size(), out) == png.size();
  const bool closed = out != nullptr && std::fclose(out) == 0;
  if (!written || !closed) ScriptStop(pc, "Input script: cannot write the shot " + file);
}

std::string ScriptNamed(const HeadlessState& h) { return h.scriptName.empty() ? "" : " " + h.scriptName; }

// Carries out one command handed over.
void HandOver(Pc& pc, const ScriptCommand& command) {
  HeadlessState& h = pc.devices.headless;
  switch (command.kind) {
    case ScriptKind::Key:
      if (pc.devices.keys.count + command.codeCount > KeyQueueSize) {
        ScriptStop(pc, "Input script" + ScriptNamed(h) + ", line " + std::to_string(command.line) +
                           ": the keyboard buffer is full, the program reads no keys");
      }
      for (int i = 0; i < command.codeCount; ++i) PushKeyCode(pc, command.codes[i]);
      break;
    case ScriptKind::Mouse: MouseMovedTo(pc, command.x, command.y); break;
    case ScriptKind::Press: MouseButtonChanged(pc, command.button, true); break;
    case ScriptKind::Release: MouseButtonChanged(pc, command.button, false); break;
    case ScriptKind::Shot: WriteShot(pc, command.file); break;
    case ScriptKind::Signal: RaiseCloseSignal(command.signal); break;
  }
}

// Something new reached the program, or a line was handed over: every round starts afresh.
void ForgetRounds(HeadlessState& h) {
  for (AskRound& round : h.rounds) round = AskRound{};
  h.soleRound = -1;
  h.busyAsks = 0;
  for (uint32_t& left : h.busyLeft) left = 0;
  h.busyGranted = 0;
}

// Closes the round of `ask` at this request and opens the next one; true when the round
// changed no pixel and drew nothing or what the round before drew.
bool CloseRound(AskRound& mine, int ask) {
  const bool repeated =
      mine.started && !mine.changed && (!mine.drew || (mine.previousKnown && mine.trace == PreviousTrace(mine, ask)));
  mine.previousKnown = mine.started;
  mine.previousTrace = mine.trace;
  mine.previousUnmixed = false;
  mine.started = true;
  mine.drew = false;
  mine.changed = false;
  mine.trace = RoundSeed;
  return repeated;
}

bool NextIsNow(const HeadlessState& h) { return h.next < h.commands.size() && h.commands[h.next].now; }

// Notes one request in the rounds; true when it is a wait (see the timing rule above).
bool NoteAsk(Pc& pc, InputAsk ask, bool drawn) {
  HeadlessState& h = pc.devices.headless;
  const uint64_t drawing = drawn ? pc.screen.drawTrace : 0;
  const bool changed = pc.screen.changedSinceAsk;
  pc.screen.drawTrace = 0;
  pc.screen.changedSinceAsk = false;
  const bool blocking = ask == InputAsk::KeyWait || ask == InputAsk::LineWait;
  AskRound& mine = h.rounds[int(ask)];
  if (pc.devices.inputTaken != h.inputSeen) {
    h.inputSeen = pc.devices.inputTaken;
    ForgetRounds(h);
  }
  // What was drawn since the last request, and this request, belong to every round under way.
  bool othersUnderWay = false;
  for (int kind = 0; kind < AskKinds; ++kind) {
    AskRound& round = h.rounds[kind];
    if (!round.started) continue;
    round.drew = round.drew || drawn;
    round.changed = round.changed || changed;
    round.trace = Mix(Mix(round.trace, drawing), uint64_t(ask));
    othersUnderWay = othersUnderWay || kind != int(ask);
  }
  // The short way is for a poll alone in its round, with no `now` line to hand over next.
  const bool poll = ask == InputAsk::KeyPoll || ask == InputAsk::MousePoll;
  h.soleRound = othersUnderWay || !poll || NextIsNow(h) ? -1 : int(ask);
  return CloseRound(mine, int(ask)) || blocking;
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error) {
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!ParseLine(line, number, commands)) {
      std::string shown = line;
      for (char& c : shown) {
        if ((unsigned char)c < ' ') c = '?';  // the message stays one line of text
      }
      error = "line " + std::to_string(number) + ": cannot read \"" + shown + "\"";
      return false;
    }
  }
  return true;
}

void StartHeadless(Pc& pc) {
  HeadlessState& h = pc.devices.headless;
  h = HeadlessState{};
  std::string name;
  if (pc.options.inputScript != nullptr) name = pc.options.inputScript;
  if (pc.options.inputScript == nullptr) HostEnvironment("KRO_INPUT", name);
  if (name.empty()) return;  // no script: the first wait for input ends the run
  h.scriptName = name;
  // Plain stdio, so the programs carry no stream library.
  std::FILE* in = HostOpenStream(name, "rb");
  if (in == nullptr) ScriptStop(pc, "Input script " + h.scriptName + " cannot be read");
  // Read in pieces up to the cap: a pipe or a device has no size to ask for beforehand.
  // The pieces are the buffer: the stream needs none of its own (nor the size query and
  // the allocation that would make one).
  std::setvbuf(in, nullptr, _IONBF, 0);
  std::string text;
  char piece[ScriptReadPiece];
  // A short piece is the end of the stream or a failure, which fread has already seen.
  for (size_t got = sizeof piece; got == sizeof piece;) {
    got = std::fread(piece, 1, sizeof piece, in);
    text.append(piece, got);
    if (text.size() > size_t(ScriptByteLimit)) {
      std::fclose(in);
      ScriptStop(pc, "Input script " + h.scriptName + " is too long");
    }
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) ScriptStop(pc, "Input script " + h.scriptName + " cannot be read");
  std::string error;
  if (!ParseInputScript(text, h.commands, error)) ScriptStop(pc, "Input script " + h.scriptName + ", " + error);
}

namespace {

// A request that hands a line over or ends the run; kept apart, so that the busy request
// of a decoding loop stays a few instructions.
[[gnu::noinline]] void AnswerAsk(Pc& pc, InputAsk ask, bool waits) {
  HeadlessState& h = pc.devices.headless;
  const bool more = h.next < h.commands.size();
  if (more && (waits || h.commands[h.next].now)) {
    HandOver(pc, h.commands[h.next++]);
    ForgetRounds(h);
    NoteAsk(pc, ask, false);  // this request opens the round of its kind
    return;
  }
  if (waits) ScriptStop(pc, "Input script" + ScriptNamed(h) + " used up while the program waits for input");
  if (more) {
    ScriptStop(pc, "Input script" + ScriptNamed(h) + ", line " + std::to_string(h.commands[h.next].line) +
                       ": the program keeps asking for input and never waits for it");
  }
  ScriptStop(pc, "Input script" + ScriptNamed(h) + " used up while the program keeps asking for input");
}

}  // namespace

namespace {

[[gnu::noinline]] void NoteAndAnswer(Pc& pc, InputAsk ask, bool drawn) {
  HeadlessState& h = pc.devices.headless;
  const bool waits = NoteAsk(pc, ask, drawn);
  if (waits || NextIsNow(h) || ++h.busyAsks >= BusyAskLimit) AnswerAsk(pc, ask, waits);
}

// Notes what the busy polls since the full way's last request left out: each closed the
// round of soleRound's kind with its drawing still unmixed, and counted as no wait.
void SettleBusyPolls(HeadlessState& h) {
  if (h.soleRound < 0 || h.busyLeft[h.soleRound] == h.busyGranted) return;
  AskRound& mine = h.rounds[h.soleRound];
  mine.previousKnown = true;
  mine.previousUnmixed = true;
  h.busyAsks += h.busyGranted - h.busyLeft[h.soleRound];
  h.busyGranted = h.busyLeft[h.soleRound];
}

// Opens the busy way for the polls that may follow this request: as many as may still
// come before the run is taken as stuck, while nothing new is taken and no key waits (a
// busy poll then finds none, as the full way would).
void GrantBusyPolls(const Pc& pc, HeadlessState& h) {
  const bool open = h.soleRound >= 0 && pc.devices.inputTaken == h.inputSeen && h.busyAsks + 1 < BusyAskLimit &&
                    !KeyQueued(pc) && !pc.devices.windowClosed;
  for (uint32_t& left : h.busyLeft) left = 0;
  h.busyGranted = open ? BusyAskLimit - 1 - h.busyAsks : 0;
  if (open) h.busyLeft[h.soleRound] = h.busyGranted;
}

void FullAsk(Pc& pc, InputAsk ask, bool drawn) {
  HeadlessState& h = pc.devices.headless;
  // The busy way, one request per code of a decoding loop: the program polls as it did
  // last, drew since, and only this kind's round is under way, so that round holds just
  // the drawing and this request. When that changed a pixel or differs from the round
  // before, the request is no wait and nothing is handed over; the rounds end up as
  // NoteAsk leaves them.
  if (drawn && h.soleRound == int(ask) && pc.devices.inputTaken == h.inputSeen && h.busyAsks + 1 < BusyAskLimit) {
    AskRound& mine = h.rounds[int(ask)];
    const uint64_t trace = RoundTrace(pc.screen.drawTrace, int(ask));
    if (pc.screen.changedSinceAsk || !mine.previousKnown || trace != PreviousTrace(mine, int(ask))) {
      pc.screen.drawTrace = 0;
      pc.screen.changedSinceAsk = false;
      mine.previousKnown = true;
      mine.previousTrace = trace;
      mine.previousUnmixed = false;
      ++h.busyAsks;
      return;
    }
  }
  NoteAndAnswer(pc, ask, drawn);
}

}  // namespace

void HeadlessAsk(Pc& pc, InputAsk ask, bool drawn) {
  HeadlessState& h = pc.devices.headless;
  SettleBusyPolls(h);
  FullAsk(pc, ask, drawn);
  GrantBusyPolls(pc, h);
}
