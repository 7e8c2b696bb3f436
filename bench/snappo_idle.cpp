// Idle processor use of SNAPPO's capture loop: the real program in its window with a
// decoded 640 x 350 picture, the frame shown, nothing pressed and the mouse still; its
// processor time measured over a few seconds. Needs an X display (for example under
// xvfb-run); skipped without one.
#include <fcntl.h>

#include "bench/idle_probe.h"
#include "tests/snappo/gif_fixture.h"

namespace {

constexpr auto StartUpTime = std::chrono::milliseconds(2000);  // prompt answered, picture decoded

void BM_IdleCaptureLoop(benchmark::State& state) {
  if (!idle_probe::HaveDisplay(state)) return;
  namespace fs = std::filesystem;
  const fs::path program = idle_probe::ProgramBesideBench("snappo");
  const fs::path dir = fs::temp_directory_path() / ("kro-snappo-idle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Bytes gif = EncodeGif(NoisePicture(640, 350, 99, 3));
  std::ofstream(dir / "PIC.GIF", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), long(gif.size()));
  std::ofstream(dir / "typed.txt") << "PIC.GIF\n";
  idle_probe::MeasureIdleChild(
      state,
      [&] {
        if (::chdir(dir.c_str()) != 0) return;
        const int typed = ::open("typed.txt", O_RDONLY);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(typed, 0);  // the file name for the prompt, typed before the window opens
        ::dup2(quiet, 2);
        ::execl(program.c_str(), "snappo", static_cast<char*>(nullptr));
      },
      StartUpTime, "the grabber did not keep running (no window?)");
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_IdleCaptureLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
