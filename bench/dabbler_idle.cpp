// Idle processor use of DABBLER's editing loop: the real program in its window with a
// standard tile, nothing pressed, its processor time measured over a few seconds.
// Needs an X display (for example under xvfb-run); skipped without one.
#include <fcntl.h>

#include "bench/idle_probe.h"
#include "common/image_block.h"

namespace {

constexpr auto StartUpTime = std::chrono::milliseconds(1500);  // window open, picture drawn

void BM_IdleEditingLoop(benchmark::State& state) {
  if (!idle_probe::HaveDisplay(state)) return;
  namespace fs = std::filesystem;
  const fs::path program = idle_probe::ProgramBesideBench("dabbler");
  const fs::path dir = fs::temp_directory_path() / ("kro-dabbler-idle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::string tile(TileBlockLength, '\0');
    tile[0] = char(TileWidth - 1);
    tile[2] = char(TileHeight - 1);
    std::ofstream(dir / "TILE.DAT", std::ios::binary) << tile;
  }
  idle_probe::MeasureIdleChild(
      state,
      [&] {
        if (::chdir(dir.c_str()) != 0) return;
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 2);
        ::execl(program.c_str(), "dabbler", "TILE.DAT", static_cast<char*>(nullptr));
      },
      StartUpTime, "the editor did not keep running (no window?)");
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_IdleEditingLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
