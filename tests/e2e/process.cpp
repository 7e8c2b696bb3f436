/*
 * Runs programs with fork and exec, keeping their standard streams in unlinked temporary files.
 * Unlike a pipe, a file never fills up and blocks a child while nobody reads. StartProcess hands
 * out a RunningProcess, StillRunning may look at it any number of times, and FinishProcess reaps
 * the child, collects its output and clears the record. RunProcess is a start followed at once by
 * a finish.
 */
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
  // mkstemp writes the chosen name over the X's, so this must be a writable array.
  char name[] = "/tmp/kro-e2e-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
  return fd;
}

std::string ReadAll(int fd) {
  // The child shares this descriptor's file offset and has moved it by writing, hence the rewind
  // before reading.
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
  return text;
}

}  // namespace

std::string ProcessResult::Describe() const {
  std::string how = timedOut      ? "timed out"
                    : signal != 0 ? "killed by signal " + std::to_string(signal)
                                  : "exit code " + std::to_string(exitCode);
  return how + "; stderr: " + err + "; stdout: " + out;
}

RunningProcess StartProcess(const std::vector<std::string>& argv, const EnvironmentList& environment,
                            const std::string& input, double timeoutSeconds, const std::string& directory) {
  RunningProcess process;
  process.timeoutSeconds = timeoutSeconds;
  process.in = AnonymousFile();
  process.out = AnonymousFile();
  process.err = AnonymousFile();
  // A short write counts as a failure too. The pid stays -1, which FinishProcess reports as a
  // process that could not be started.
  if (process.in < 0 || process.out < 0 || process.err < 0 ||
      ::write(process.in, input.data(), input.size()) != ssize_t(input.size())) {
    return process;
  }
  ::lseek(process.in, 0, SEEK_SET);
  // The pointers borrow from `argv`, which outlives the exec; execv needs the closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(process.in, 0);
    ::dup2(process.out, 1);
    ::dup2(process.err, 2);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
      // stderr is already redirected, so this message ends up in the result's `err`. _exit keeps
      // the child from running the parent's exit handlers.
      std::fprintf(stderr, "cannot change to %s\n", directory.c_str());
      ::_exit(127);
    }
    ::execv(args[0], args.data());
    std::fprintf(stderr, "cannot run %s\n", args[0]);
    ::_exit(127);
  }
  process.pid = child;
  return process;
}

bool StillRunning(const RunningProcess& process) {
  if (process.pid <= 0) return false;
  siginfo_t info{};
  // Looks without reaping, so FinishProcess still gets the exit status.
  if (::waitid(P_PID, id_t(process.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // With WNOHANG, waitid also succeeds when nothing has ended, and then si_pid is still zero.
  return info.si_pid == 0;
}

ProcessResult FinishProcess(RunningProcess& process) {
  ProcessResult result;
  if (process.pid <= 0) {
    result.err = "the process could not be started";
    return result;
  }
  int status = 0;
  // The limit counts from this call, not from the start of the process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(process.timeoutSeconds);
  for (;;) {
    const pid_t done = ::waitpid(process.pid, &status, WNOHANG);
    if (done == process.pid) break;
    if (done < 0) {
      result.err = "waitpid failed; ";
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(process.pid, SIGKILL);
      ::waitpid(process.pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadAll(process.out);
  // Appends, to keep a waitpid note set above.
  result.err += ReadAll(process.err);
  ::close(process.in);
  ::close(process.out);
  ::close(process.err);
  // A second call then finds pid -1 and cannot close descriptors that may since have been reused.
  process = RunningProcess{};
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentList& environment,
                         const std::string& input, double timeoutSeconds, const std::string& directory) {
  RunningProcess process = StartProcess(argv, environment, input, timeoutSeconds, directory);
  return FinishProcess(process);
}

std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("KRO_BIN_DIR");
  // execv runs after the change of directory, so a relative path is resolved from the child's new
  // directory.
  return std::string(dir != nullptr ? dir : "bin") + "/" + name;
}
