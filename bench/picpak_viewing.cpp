// TOBMP of a full library of 150 tiles as a whole process (headless), and SLIDESHOW's
// page drawing: the whole show of 150 tiles, 25 full pages and the blank one, in-process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/image_block.h"
#include "picpak/picpak.h"
#include "tests/support/block.h"

extern char** environ;

namespace {

// A standard tile of stripes, made by the tests' block encoder.
std::vector<uint8_t> StripeTile(int k) {
  // Stripe width goes from 3 to 7 with k % 5, and k also shifts the colours. For k = 1 the stripes
  // are 4 wide, and x = 8, y = 14 gives 2 + 2 + 1 = colour 5. The pattern repeats after 80 tiles,
  // so T1 and T81 look alike.
  return MakeBlock(TileWidth, TileHeight, [k](int x, int y) { return uint8_t((x / (3 + k % 5) + y / 7 + k) % 16); });
}

int RunInProcess(const std::vector<const char*>& words, const char* script) {
  static FILE* sink = std::fopen("/dev/null", "w");
  PcOptions options;
  options.out = sink;
  options.err = sink;
  options.video = "headless";
  options.inputScript = script;
  std::vector<const char*> argv = {"picpak"};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProgram(options, int(argv.size()), argv.data(), PicpakRun);
}

// Both benchmarks read this library from the current directory, so main builds it once, after
// entering the scratch directory and before running them.
void BuildFullLibrary() {
  for (int k = 1; k <= 150; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "T%d.DAT", k);
    std::vector<uint8_t> tile = StripeTile(k);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(tile.data()), std::streamsize(tile.size()));
    RunInProcess({"ADD", name}, nullptr);
    std::remove(name);
  }
}

void BM_ToBmpWholeProcess(benchmark::State& state) {
  const std::string drive = std::string(getcwd(nullptr, 0)) + "/d";
  // The output directories and the environment are prepared before the loop; the child gets the
  // settings through `environ`.
  std::system(("mkdir -p " + drive + "/forge/oakgate/bmps").c_str());
  ::setenv("KRO_DRIVE_D", drive.c_str(), 1);
  ::setenv("KRO_VIDEO", "headless", 1);
  for (auto _ : state) {
    pid_t pid;
    const char* argv[] = {PICPAK_BINARY, "TOBMP", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's standard output goes to /dev/null; the benchmark's own report still needs
    // this process's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, PICPAK_BINARY, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start picpak");
      break;
    }
    int status = 0;
    // Waiting inside the loop puts the child's whole life, from start to exit, into the measured
    // time.
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // The exit status has a meaning only after a normal exit, so a child ended by a signal is
    // caught by the first test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("TOBMP failed");
  }
  state.counters["bitmaps"] = 150;
  // The total is divided by the elapsed time: 10 passes in 2 s would give 1500 / 2 = 750 bitmaps
  // per second.
  state.counters["bitmaps_per_s"] = benchmark::Counter(150.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SlideshowPages(benchmark::State& state) {
  {
    std::ofstream script("pages.txt");
    // One key for each page: 150 tiles on 25 pages, 6 to a page, and the blank one make 26. The
    // enclosing block closes the script before the first show reads it.
    for (int page = 0; page < 26; ++page) script << "key a\n";
  }
  for (auto _ : state) {
    if (RunInProcess({"SLIDESHOW"}, "pages.txt") != 0) state.SkipWithError("SLIDESHOW failed");
  }
  state.counters["pages_per_s"] = benchmark::Counter(26.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Real time is needed because the work is done in a child, whose processor time is not counted as
// this process's.
BENCHMARK(BM_ToBmpWholeProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlideshowPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/bench-picpak-view-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) return 1;
  BuildFullLibrary();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system((std::string("rm -rf ") + pattern).c_str());
  return 0;
}
