// A private Xvfb for tests and benchmarks that open real windows: it picks a free display
// number itself (-displayfd), so runs side by side never meet. Header only, so benchmarks
// can use it without the test framework.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Starts Xvfb with one screen of `screen` (for example "800x600x24"); returns its process
// id and sets `display` (":N"), or returns -1.
inline pid_t StartXvfb(const char* screen, std::string& display) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves, and a program
    // started in that moment finds no display (a test's second window after its first).
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes the number and the line end apart: read up to the line end, or it dies
  // writing into a closed pipe.
  display.assign(1, ':');
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
  ::close(fds[0]);
  if (pid < 0) return -1;
  if (display.size() == 1) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

inline void StopXvfb(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// An Xvfb that ends with the scope, also when a test stops early at a failed assertion.
struct XvfbServer {
  explicit XvfbServer(const char* screen) : pid(StartXvfb(screen, display)) {}
  ~XvfbServer() { StopXvfb(pid); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  std::string display;
  pid_t pid;
};
