// What the fuzz targets that run a whole program share: the run itself, quiet and with one
// disk operation failing, and the check of what must hold afterwards.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "common/services.h"

namespace fuzzrun {

// Stops the fuzzer, naming the property that did not hold.
inline void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Runs `body` with every stream on /dev/null and disk operation `fault` failing (0: none):
// an odd one as on a full disk, an even one refused. `script` plays a headless session.
inline int RunQuietly(ProgramBody body, int argc, const char* const* argv, int fault, const char* script = nullptr) {
  FILE* sink = std::fopen("/dev/null", "w");
  PcOptions options;
  options.in = sink;
  options.out = sink;
  options.err = sink;
  if (script != nullptr) {
    options.video = "headless";
    options.inputScript = script;
  }
  options.failDiskOp = fault;
  options.failDiskError = fault % 2 ? ErrShortWrite : ErrAccessDenied;
  const int exitCode = RunProgram(options, argc, argv, body);
  std::fclose(sink);
  return exitCode;
}

}  // namespace fuzzrun
