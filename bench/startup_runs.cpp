// Start-up cost of the tools as whole processes, side by side with yardsticks: PICPAK's
// LIST, EXTRACT and DEL on a library of 150 tiles against a do-nothing C++ program, and
// SNAPPO's whole headless run on a 640 x 350 16-colour GIF of more than 64000 bytes of
// data against giflib's gif2rgb decoding the same file. Run: bench/startup_runs [rounds]
// [keep] (keep: the files stay in the printed directory, for profiling).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bench/process_pairs.h"
#include "picpak/picpak.h"
#include "tests/snappo/gif_fixture.h"

namespace {

constexpr int Tiles = 150;
constexpr size_t LeastGifData = 64000;
constexpr const char* Gif2Rgb = "/usr/bin/gif2rgb";  // package giflib-tools
// SNAPPO's whole run against gif2rgb's; bench_snappo_runs pairs it on three pictures and
// with the floor of the work too.
constexpr double SnappoTarget = 0.8;

// A standard tile of diagonal bands of every colour: runs as a drawn picture has them.
std::vector<uint8_t> BandTile(int k) {
  std::vector<uint8_t> block(11138, 0);
  block[0] = 180;
  block[2] = 120;
  for (size_t i = 4; i < block.size(); ++i) block[i] = uint8_t(((i + size_t(k) * 7) / (17 + size_t(k) % 13)) * 0x35);
  return block;
}

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool BuildLibrary() {
  static FILE* sink = std::fopen("/dev/null", "w");
  for (int k = 1; k <= Tiles; ++k) {
    std::string name = "T";  // built up piece by piece: GCC 12 warns falsely on "T" + string
    name += std::to_string(k);
    name += ".DAT";
    WriteBytes(name, BandTile(k));
    PcOptions options;
    options.out = sink;
    options.err = sink;
    options.video = "headless";
    const char* argv[] = {"picpak", "ADD", name.c_str()};
    if (RunProgram(options, 3, argv, PicpakRun) != 0) return false;
    std::remove(name.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  char pattern[] = "/tmp/bench-startup-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) return 1;
  if (!BuildLibrary()) return 1;
  const std::vector<uint8_t> library = ReadBytes("resource.002");
  const Bytes gif = EncodeGif(NoisePicture(640, 350, 77, 3));
  WriteBytes("pic.gif", gif);
  std::ofstream("snappo.txt") << "type pic.gif\nkey enter\nkey esc\n";
  std::ofstream("nofile.txt") << "type nofile.gif\nkey enter\nkey a\n";
  ::setenv("KRO_VIDEO", "headless", 1);
  ::setenv("KRO_INPUT", "snappo.txt", 1);
  std::printf("library: %d tiles, %zu bytes; GIF: %zu bytes; %d rounds\n", Tiles, library.size(), gif.size(), rounds);
  if (gif.size() <= LeastGifData) return 1;

  const Command nothing{"do-nothing C++", {DO_NOTHING_BINARY}};
  const auto none = [] {};
  ComparePair({"picpak LIST", {PICPAK_BINARY, "LIST"}}, nothing, rounds, 1.5, none);
  ComparePair({"picpak EXTRACT T75", {PICPAK_BINARY, "EXTRACT", "T75"}}, nothing, rounds, 1.5, none);
  // DEL changes the library: each run starts from the full one again, untimed.
  ComparePair({"picpak DEL T75", {PICPAK_BINARY, "DEL", "T75"}}, nothing, rounds, 3.0,
              [&] { WriteBytes("resource.002", library); });
  const Command gif2rgb{"gif2rgb", {Gif2Rgb, "-1", "-o", "/dev/null", "pic.gif"}};
  ComparePair({"snappo headless run", {SNAPPO_BINARY}}, gif2rgb, rounds, SnappoTarget, none);
  // The first run on a picture: its colour list is written and flushed, not found as it is.
  ComparePair({"snappo, new PAL.TXT", {SNAPPO_BINARY}}, gif2rgb, rounds, SnappoTarget, [] { std::remove("PAL.TXT"); });
  // The floors under that ratio: SNAPPO up to its prompt (a name that is not there, then a
  // key), a C++ program that does nothing, and the host's own smallest program.
  ComparePair({"snappo, no picture", {SNAPPO_BINARY}}, gif2rgb, rounds, SnappoTarget,
              [] { ::setenv("KRO_INPUT", "nofile.txt", 1); });
  ::setenv("KRO_INPUT", "snappo.txt", 1);
  ComparePair(nothing, gif2rgb, rounds, SnappoTarget, none);
  ComparePair({"/bin/true", {"/bin/true"}}, gif2rgb, rounds, SnappoTarget, none);
  if (argc > 2 && std::string(argv[2]) == "keep") {
    std::printf("files kept in %s\n", pattern);
  } else {
    std::system((std::string("rm -rf ") + pattern).c_str());
  }
  return 0;
}
