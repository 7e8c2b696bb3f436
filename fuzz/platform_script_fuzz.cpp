// Any bytes as a headless input script: parsing either gives commands that are well formed
// or names the line it cannot read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptCommand> commands;
  std::string error;
  if (!ParseInputScript(text, commands, error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  int line = 1;
  for (const ScriptCommand& c : commands) {
    if (c.line < line) std::abort();  // each command names its line, in the script's order
    line = c.line;
    if (c.kind == ScriptKind::Key && (c.codeCount < 1 || c.codeCount > 2)) std::abort();
    if (c.kind == ScriptKind::Key && c.codeCount == 2 && (c.codes[0] != 0 || c.codes[1] == 0)) std::abort();
    if (c.kind == ScriptKind::Shot && c.file.empty()) std::abort();
    if ((c.kind == ScriptKind::Press || c.kind == ScriptKind::Release) && c.button == 0) std::abort();
  }
  return 0;
}
