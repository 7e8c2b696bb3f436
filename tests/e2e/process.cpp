#include "tests/e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// A temporary file that is already unlinked: the child writes it, the parent reads it back.
int AnonymousFile() {
  char name[] = "/tmp/kro-e2e-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
  return text;
}

}  // namespace

std::string ProcessResult::Describe() const {
  std::string how = timedOut ? "timed out" : signal != 0 ? "killed by signal " + std::to_string(signal)
                                                         : "exit code " + std::to_string(exitCode);
  return how + "; stderr: " + err + "; stdout: " + out;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentList& environment,
                         const std::string& input, double timeoutSeconds, const std::string& directory) {
  ProcessResult result;
  const int in = AnonymousFile(), out = AnonymousFile(), err = AnonymousFile();
  if (in < 0 || out < 0 || err < 0 || ::write(in, input.data(), input.size()) != ssize_t(input.size())) {
    result.err = "cannot make the standard stream files";
    return result;
  }
  ::lseek(in, 0, SEEK_SET);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
      std::fprintf(stderr, "cannot change to %s\n", directory.c_str());
      ::_exit(127);
    }
    ::execv(args[0], args.data());
    std::fprintf(stderr, "cannot run %s\n", args[0]);
    ::_exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) {
      result.err = "waitpid failed";
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadAll(out);
  result.err += ReadAll(err);
  ::close(in);
  ::close(out);
  ::close(err);
  return result;
}

std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("KRO_BIN_DIR");
  return std::string(dir != nullptr ? dir : "bin") + "/" + name;
}
