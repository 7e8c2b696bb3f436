// Whole processes timed side by side: each round runs every command once, in an order
// that turns from round to round, so both feel the same state of the machine; the
// figures are medians over the rounds, and the median of the per-round ratios.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

struct Command {
  std::string label;
  std::vector<std::string> argv;  // argv[0] a path
  const char* input = nullptr;    // file for standard input; null: /dev/null
};

inline double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds from the start to the end of one run; negative when it failed.
inline double TimeRun(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, command.input != nullptr ? command.input : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double start = NowMs();
  pid_t pid;
  int status = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  if (started) waitpid(pid, &status, 0);
  const double ms = NowMs() - start;
  posix_spawn_file_actions_destroy(&actions);
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `subject` and `yardstick` side by side for `rounds` rounds (with `prepare` before
// each run of the subject, untimed) and prints one line; returns the median ratio.
template <typename Prepare>
double ComparePair(const Command& subject, const Command& yardstick, int rounds, double target, Prepare prepare) {
  std::vector<double> a, b, ratio;
  for (int round = 0; round < rounds; ++round) {
    double ta, tb;
    if (round % 2 == 0) {
      prepare();
      ta = TimeRun(subject);
      tb = TimeRun(yardstick);
    } else {
      tb = TimeRun(yardstick);
      prepare();
      ta = TimeRun(subject);
    }
    if (ta < 0 || tb < 0) {
      std::printf("%-28s FAILED (%s)\n", subject.label.c_str(),
                  ta < 0 ? subject.label.c_str() : yardstick.label.c_str());
      return -1;
    }
    a.push_back(ta);
    b.push_back(tb);
    ratio.push_back(ta / tb);
  }
  const double r = Median(ratio);
  std::printf("%-28s %8.3f ms   %-16s %8.3f ms   ratio %5.2f  (target <= %.1f: %s)\n", subject.label.c_str(), Median(a),
              yardstick.label.c_str(), Median(b), r, target, r <= target ? "met" : "NOT met");
  return r;
}
