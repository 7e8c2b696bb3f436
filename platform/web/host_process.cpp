// The process's side of a run in the browser (see host_process.h). Standard input is what
// the user sends from the page's command line while a program runs (web/kro_host.js); a
// read that must wait gives the page's thread back to the browser until a line comes or the
// input ends. The page's console is no terminal: it neither echoes typed lines nor clears,
// so the programs echo their typed lines themselves, as into a pipe.
#include "platform/host_process.h"

#include <emscripten.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Bytes of standard input into `buffer`, at most `size`: the count, 0 when none waits, -1
// once the input ended.
EM_JS(int, KroHostReadInput, (uint8_t * buffer, int size), {
  var bytes = Module.kroHost.readInput(size);
  if (bytes == null) return -1;
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});
// Resolves when input arrives or ends, or after `ms`.
EM_ASYNC_JS(void, KroHostWaitForInput, (int ms), { await Module.kroHost.waitForInput(ms); });

struct HostRunSaved {};

namespace {

constexpr int InputWaitMs = 100;  // one slice of a wait for standard input

}  // namespace

// Nothing of the page's process changes for a run: its streams are the page's console.
HostRunSaved* StartHostRun() { return new HostRunSaved; }

void EndHostRun(HostRunSaved* saved) { delete saved; }

std::vector<std::string> HostArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

// Standard output and the console stream both go to the page's one console.
bool SameHostFile(FILE* a, FILE* b) {
  const auto standard = [](FILE* s) { return s == stdout || s == stderr; };
  return standard(a) && standard(b);
}

bool IsTerminalStream(FILE*) { return false; }

int ReadStandardInput(FILE* in, uint8_t* buffer, int size, bool wait) {
  if (in != stdin) {
    const ssize_t got = ::read(fileno(in), buffer, size_t(size));
    return got > 0 ? int(got) : -1;
  }
  for (;;) {
    const int got = KroHostReadInput(buffer, size);
    if (got != 0 || !wait) return got;
    KroHostWaitForInput(InputWaitMs);
  }
}

// The C heap's own zeroed blocks: this host gives no cheaper zero pages.
uint8_t* HostZeroedBlock(size_t size) { return static_cast<uint8_t*>(std::calloc(size, 1)); }

void HostFreeZeroedBlock(uint8_t* block, size_t) { std::free(block); }
