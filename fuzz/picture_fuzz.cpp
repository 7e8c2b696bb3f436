// DABBLER's handling of a picture file's bytes: the whole editor, headless, reads them
// from standard input, edits (shift, mirror, a line, a painted cell) and saves to standard
// output on Q. Every input must end normally; a picture the canvas holds comes back as a
// whole block of its size, any other is refused without output. No buffer may be left.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/image_block.h"
#include "dabbler/dabbler.h"

namespace {

constexpr const char* EditScript =
    "key !\n"
    "key r\n"
    "mouse 30 20\n"
    "key 1\n"
    "key 3\n"
    "press left\n"
    "release left\n"
    "key q\n";

struct FuzzSetup {
  std::string directory;
  std::string scriptPath;
  FILE* out = nullptr;
  FILE* err = nullptr;
};

FuzzSetup* setupForCleanUp = nullptr;

void RemoveScript() {
  ::unlink(setupForCleanUp->scriptPath.c_str());
  ::rmdir(setupForCleanUp->directory.c_str());
}

// Writes the script, again whenever it has gone (a clean-up of /tmp while fuzzing).
void EnsureScript(const FuzzSetup& setup) {
  if (::access(setup.scriptPath.c_str(), R_OK) == 0) return;
  ::mkdir(setup.directory.c_str(), 0700);
  FILE* script = std::fopen(setup.scriptPath.c_str(), "w");
  if (script == nullptr) std::abort();
  std::fputs(EditScript, script);
  std::fclose(script);
}

FuzzSetup* MakeSetup() {
  auto* setup = new FuzzSetup;
  char directory[] = "/tmp/kro-picture-fuzz-XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  setup->directory = directory;
  setup->scriptPath = setup->directory + "/edit.txt";
  setupForCleanUp = setup;
  std::atexit(RemoveScript);
  setup->out = std::tmpfile();
  setup->err = std::fopen("/dev/null", "w");
  if (setup->out == nullptr || setup->err == nullptr) std::abort();
  return setup;
}

long OutputLength(FILE* out) {
  std::fflush(out);
  return std::ftell(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSetup* setup = MakeSetup();
  EnsureScript(*setup);
  FILE* in = std::tmpfile();
  if (in == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, in) != size) std::abort();
  std::rewind(in);
  std::rewind(setup->out);
  if (::ftruncate(::fileno(setup->out), 0) != 0) std::abort();

  PcOptions options;
  options.in = in;
  options.out = setup->out;
  options.err = setup->err;
  options.video = "headless";
  options.inputScript = setup->scriptPath.c_str();
  const char* argv[] = {"dabbler", nullptr};  // no parameter: the picture comes on standard input
  int exitCode = RunProgram(options, 1, argv, DabblerRun);
  std::fclose(in);
  if (exitCode != 0) {
    std::fprintf(stderr, "DABBLER ended with exit code %d\n", exitCode);
    std::abort();
  }

  uint8_t header[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < size && i < 4; ++i) header[i] = data[i];
  uint32_t width = uint32_t(BlockWidthLess1(header)) + 1;
  uint32_t height = uint32_t(BlockHeightLess1(header)) + 1;
  bool fits = width <= 181 && height >= 2 && height <= 200;
  long written = OutputLength(setup->out);
  if (fits && written != long(BlockLength(width, height))) std::abort();
  if (!fits && written != 0) std::abort();
  return 0;
}
