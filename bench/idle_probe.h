// Idle processor use of a whole program: started in a child process, left to settle, its
// processor time measured over a few seconds of wall time with nothing pressed, then
// killed. Shared by the idle benchmarks of the interactive programs.
#pragma once

#include <benchmark/benchmark.h>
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

namespace idle_probe {

constexpr auto MeasuredTime = std::chrono::seconds(3);

// User and system time of a child so far, in seconds; negative once it has ended.
inline double ChildCpuSeconds(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != 0) return -1;  // ended (and reaped), or not ours
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const size_t close = line.rfind(')');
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

// The installed program `name` beside this benchmark's build: bin/<name>.
inline std::filesystem::path ProgramBesideBench(const char* name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin" / name;
}

// False (the benchmark skipped) without an X display to open the window on.
inline bool HaveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return true;
  state.SkipWithError("needs an X display (run under xvfb-run)");
  return false;
}

// Each iteration: `startChild` runs in a fresh child (it sets the child up and execs the
// program); after `startUp` `settle` runs (it may hold a button down, say), then the
// child's processor time is taken over MeasuredTime while `during` runs (it may drag).
// Reports the share of one core as the counter cpu_percent_of_a_core.
template <typename StartChild, typename Settle, typename During>
void MeasureChild(benchmark::State& state, StartChild startChild, std::chrono::milliseconds startUp, Settle settle,
                  During during, const char* notRunning) {
  double percent = 0;
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      startChild();
      ::_exit(127);
    }
    std::this_thread::sleep_for(startUp);
    settle();
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ChildCpuSeconds(pid);
    during(MeasuredTime);
    std::this_thread::sleep_for(MeasuredTime - (std::chrono::steady_clock::now() - wallStart));
    const double cpuEnd = ChildCpuSeconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.SetIterationTime(wall);
    const bool ran = cpuStart >= 0 && cpuEnd >= 0;
    if (!ran) {
      state.SkipWithError(notRunning);
      break;
    }
    ::kill(pid, SIGKILL);  // still our running child, not yet reaped
    ::waitpid(pid, nullptr, 0);
    percent = 100.0 * (cpuEnd - cpuStart) / wall;
  }
  state.counters["cpu_percent_of_a_core"] = percent;
}

// The same with nothing done to the program: it is left alone.
template <typename StartChild>
void MeasureIdleChild(benchmark::State& state, StartChild startChild, std::chrono::milliseconds startUp,
                      const char* notRunning) {
  MeasureChild(
      state, startChild, startUp, [] {}, [](std::chrono::milliseconds) {}, notRunning);
}

}  // namespace idle_probe
