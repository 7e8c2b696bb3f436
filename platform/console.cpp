// The console of SNAPPO and DABBLER: text to the console stream, and typed lines with
// Backspace editing read from the keyboard in force (see input_hub.cpp).
#include <cstdio>

#include "platform/pc.h"
#include "platform/window_backend.h"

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
  WriteConsoleStream(pc, text);
}

void ConsoleWriteLine(Pc& pc, const std::string& text) { ConsoleWrite(pc, text + "\n"); }

std::string ConsoleReadLine(Pc& pc) {
  std::string line;
  ShowTypedLine(pc, true, line);
  for (;;) {
    const int key = NextLineKey(pc);
    if (key < 0 || key == KeyEnter) break;
    if (key == ExtendedKeyPrefix) {
      NextLineKey(pc);  // the scan code of a key without a character: no part of a line
      continue;
    }
    if (key == KeyBackspace) {
      if (!line.empty()) line.pop_back();
    } else if (key >= FirstPrintable && key != KeyDelete && line.size() < TypedLineLimit) {
      line.push_back(char(key));
    }
    ShowTypedLine(pc, true, line);
  }
  if (pc.devices.windowClosed) line.clear();
  ShowTypedLine(pc, false, "");
  if (!TypedLineEchoedByTerminal(pc)) ConsoleWrite(pc, line + "\n");
  return line;
}
