// Processor use of DABBLER's editing loop: the real program in its window with a standard
// tile, its processor time measured over a few seconds: with nothing pressed, with the
// left button held still over the grid (each pass paints the same cell again), and while
// the pointer drags over the grid with the button held. The pointer and the button are
// real X input (xdotool). Needs an X display (for example under xvfb-run); skipped
// without one.
#include <fcntl.h>

#include "bench/idle_probe.h"
#include "common/image_block.h"

namespace {

constexpr auto StartUpTime = std::chrono::milliseconds(1500);  // window open, picture drawn
constexpr auto DragStep = std::chrono::milliseconds(20);       // a pointer move every so often
// Window pixels inside the grid of a standard tile (its cells are 2 x 2 screen pixels,
// and the window shows each screen pixel at least once).
constexpr int GridLeft = 40, GridTop = 40, DragSpan = 300;

std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string EditorWindow() { return Shell("xdotool search --onlyvisible --name '^DABBLER' 2>/dev/null | head -n 1"); }

enum class Hand { Off, HeldStill, Dragging };

void RunEditor(benchmark::State& state, Hand hand) {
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
  std::string window;
  idle_probe::MeasureChild(
      state,
      [&] {
        if (::chdir(dir.c_str()) != 0) return;
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 2);
        ::execl(program.c_str(), "dabbler", "TILE.DAT", static_cast<char*>(nullptr));
      },
      StartUpTime,
      [&] {
        if (hand == Hand::Off) return;
        window = EditorWindow();
        Shell("xdotool mousemove --window " + window + " " + std::to_string(GridLeft) + " " + std::to_string(GridTop) +
              " mousedown 1");
      },
      [&](std::chrono::milliseconds time) {
        if (hand != Hand::Dragging) return;
        const auto end = std::chrono::steady_clock::now() + time - DragStep;
        for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
          const int x = GridLeft + (step * 7) % DragSpan, y = GridTop + (step * 3) % (DragSpan / 2);
          Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
          std::this_thread::sleep_for(DragStep);
        }
      },
      "the editor did not keep running (no window?)");
  if (hand != Hand::Off) Shell("xdotool mouseup 1");
  fs::remove_all(dir);
}

void BM_IdleEditingLoop(benchmark::State& state) { RunEditor(state, Hand::Off); }
void BM_ButtonHeldStill(benchmark::State& state) { RunEditor(state, Hand::HeldStill); }
void BM_ButtonHeldDragging(benchmark::State& state) { RunEditor(state, Hand::Dragging); }

}  // namespace

BENCHMARK(BM_IdleEditingLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ButtonHeldStill)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ButtonHeldDragging)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
