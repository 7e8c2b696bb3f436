// The browser edition's one module: the three programs, started by the page with a command
// line as a terminal would take it, and the on-ramp's mapping and encoding. The page calls
// these functions; everything they do is the programs' and the platform's own code.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/machine.h"
#include "dabbler/dabbler.h"
#include "kro_gif/gif_encoder.h"
#include "kro_gif/standard_colours.h"
#include "picpak/picpak.h"
#include "snappo/snappo.h"

namespace {

constexpr int UnknownCommandExitCode = 127;  // what a shell answers for a command it cannot find
constexpr const char* DriveDVariable = "KRO_DRIVE_D";
constexpr const char* WorkingFolder = ".";  // TOBMP's drive d: is the working folder itself

struct ProgramName {
  const char* name;
  ProgramBody body;
};

constexpr ProgramName Programs[] = {{"picpak", PicpakRun}, {"snappo", SnappoRun}, {"dabbler", DabblerRun}};

// Words at blanks, as the programs split their own command lines.
std::vector<std::string> Words(const char* line) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = line; *p != 0; ++p) {
    if ((unsigned char)*p <= ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(*p);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

// Runs one program on a command line such as "picpak ADD CASTLE.DAT" in the current
// directory; returns its exit code. The page shows any other first word as unknown.
extern "C" EMSCRIPTEN_KEEPALIVE int KroRun(const char* commandLine) {
  const std::vector<std::string> words = Words(commandLine);
  if (words.empty()) return 0;
  for (const ProgramName& program : Programs) {
    if (!SameIgnoringCase(words[0], program.name)) continue;
    ::setenv(DriveDVariable, WorkingFolder, 1);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return RunProgram(PcOptions{}, int(words.size()), argv.data(), program.body);
  }
  return UnknownCommandExitCode;
}

// The on-ramp: `rgb` holds width x height pixels of three bytes, already fitted to the
// screen by the page. Returns the GIF87a file in memory from malloc, which the page frees,
// with its length in `length`; null when it cannot be made.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* KroMakeGif(const uint8_t* rgb, int width, int height, int dither,
                                                    int* length) {
  *length = 0;
  if (width <= 0 || height <= 0 || width > GifMaxSide || height > GifMaxSide) return nullptr;
  const std::vector<uint8_t> pixels(rgb, rgb + size_t(width) * size_t(height) * 3);
  const std::vector<uint8_t> gif = EncodeGif87a(ToStandardColours(pixels, width, height, dither != 0), width, height);
  auto* bytes = static_cast<uint8_t*>(std::malloc(gif.size()));
  if (bytes == nullptr || gif.empty()) {
    std::free(bytes);
    return nullptr;
  }
  std::memcpy(bytes, gif.data(), gif.size());
  *length = int(gif.size());
  return bytes;
}
