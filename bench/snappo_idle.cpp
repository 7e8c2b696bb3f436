// Idle processor use of SNAPPO's capture loop: the real program in its window with a
// decoded 640 x 350 picture, the frame shown, nothing pressed and the mouse still; its
// processor time measured over a few seconds. Needs an X display (for example under
// xvfb-run); skipped without one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/snappo/gif_fixture.h"

namespace {

constexpr auto StartUpTime = std::chrono::milliseconds(2000);  // prompt answered, picture decoded
constexpr auto MeasuredTime = std::chrono::seconds(3);

// User and system time of a child so far, in seconds; negative once it has ended.
double ProcessSeconds(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != 0) return -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  const char* p = line.c_str() + close + 2;
  long long utime = 0, stime = 0;
  int field = 3;
  while (*p && field < 14) {
    if (*p++ == ' ') ++field;
  }
  if (std::sscanf(p, "%lld %lld", &utime, &stime) != 2) return -1;
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void BM_IdleCaptureLoop(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  namespace fs = std::filesystem;
  fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin" / "snappo";
  fs::path dir = fs::temp_directory_path() / ("kro-snappo-idle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Bytes gif = EncodeGif(NoisePicture(640, 350, 99, 3));
  std::ofstream(dir / "PIC.GIF", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), long(gif.size()));
  std::ofstream(dir / "typed.txt") << "PIC.GIF\n";
  double percent = 0;
  for (auto _ : state) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      int typed = ::open("typed.txt", O_RDONLY);
      int quiet = ::open("/dev/null", O_RDWR);
      ::dup2(typed, 0);  // the file name for the prompt, typed before the window opens
      ::dup2(quiet, 2);
      ::execl(program.c_str(), "snappo", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(StartUpTime);
    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = ProcessSeconds(pid);
    std::this_thread::sleep_for(MeasuredTime);
    double cpuEnd = ProcessSeconds(pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.SetIterationTime(wall);
    bool ran = cpuStart >= 0 && cpuEnd >= 0;
    if (ran) {
      ::kill(pid, SIGKILL);  // still our running child, not yet reaped
      ::waitpid(pid, nullptr, 0);
    }
    if (!ran) {
      state.SkipWithError("the grabber did not keep running (no window?)");
      break;
    }
    percent = 100.0 * (cpuEnd - cpuStart) / wall;
  }
  state.counters["cpu_percent_of_a_core"] = percent;
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_IdleCaptureLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
