// Whole PICPAK runs (LIST, ADD replacing, EXTRACT, DEL) on a library of 150 tiles, each
// run from a fresh copy of the library in a scratch directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/image_block.h"
#include "picpak/picpak.h"
#include "tests/picpak/picture_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Tile(uint32_t seed) {
  Bytes tile(TileBlockLength);
  FillPictureLike(tile.data(), tile.size(), seed);
  return tile;
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  // The temporary stream closes at the end of the statement, so a run started next finds the
  // complete file. Opening also cuts the old content, which matters when a shorter library
  // replaces a longer one.
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // Stream buffer iterators take the bytes raw, whitespace included; a file that cannot be opened
  // gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunPicpak(const std::vector<const char*>& words) {
  // Opened on the first call and shared by later ones, so runs after the first do not pay for the
  // open.
  static FILE* sink = std::fopen("/dev/null", "w");
  PcOptions options;
  options.out = sink;
  options.err = sink;
  std::vector<const char*> argv = {"picpak"};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProgram(options, int(argv.size()), argv.data(), PicpakRun);
}

// The 150-tile library, built once by the program itself.
const Bytes& FullLibrary() {
  // The first caller pays for 150 ADD runs, so the call must come before a timing loop. The
  // library grows in the current directory, which main has made new and empty.
  static Bytes library = [] {
    for (uint32_t i = 1; i <= 150; ++i) {
      char name_text[16];
      std::snprintf(name_text, sizeof name_text, "T%u.DAT", i);
      std::string name = name_text;
      WriteFile(name, Tile(i));
      RunPicpak({"ADD", name.c_str()});
      // The tile is already in the library, and its loose file would only fill the scratch
      // directory.
      std::remove(name.c_str());
    }
    Bytes bytes = ReadFile("resource.002");
    return bytes;
  }();
  return library;
}

void Command(benchmark::State& state, std::vector<const char*> words) {
  const Bytes& library = FullLibrary();
  // Seed 9999 differs from the 75 used for T75 in the library, so the replacing ADD brings in new
  // content.
  WriteFile("T75.DAT", Tile(9999));
  for (auto _ : state) {
    state.PauseTiming();
    // The commands may change the library: without this fresh copy a second DEL of T1 would find
    // no T1. The timer is paused because the copying is not part of the run.
    WriteFile("resource.002", library);
    state.ResumeTiming();
    if (RunPicpak(words) != 0) state.SkipWithError("run failed");
  }
  state.counters["library_bytes"] = double(library.size());
}

void BM_List(benchmark::State& state) { Command(state, {"LIST"}); }
void BM_AddReplacing(benchmark::State& state) { Command(state, {"ADD", "T75.DAT"}); }
void BM_AddNew(benchmark::State& state) {
  // 149 tiles and one free slot: a plain append.
  const Bytes& full = FullLibrary();
  WriteFile("resource.002", full);
  // Deleting T150 once, outside the loop, gives the library that each pass starts from; NEW then
  // takes the freed place.
  RunPicpak({"DEL", "T150"});
  Bytes library = ReadFile("resource.002");
  WriteFile("NEW.DAT", Tile(4242));
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile("resource.002", library);
    state.ResumeTiming();
    if (RunPicpak({"ADD", "NEW.DAT"}) != 0) state.SkipWithError("run failed");
  }
}
void BM_Extract(benchmark::State& state) { Command(state, {"EXTRACT", "T75"}); }
void BM_Del(benchmark::State& state) { Command(state, {"DEL", "T1"}); }

BENCHMARK(BM_List)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddNew)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddReplacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extract)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Del)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/bench-picpak-XXXXXX";
  // mkdtemp writes the real name into `pattern`, hence a writable array. The benchmarks use
  // relative names, so the directory change must come before they run.
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system((std::string("rm -rf ") + pattern).c_str());
  return 0;
}
