// The process's side of a run on POSIX hosts (see host_process.h).
#include "platform/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

struct HostRunSaved {
  struct sigaction pipeAction {};
};

namespace {

// Descriptors 0, 1 and 2 must be taken before any file is opened: a program started with
// one of them closed would otherwise get a file of its own as that descriptor and write
// its listing or its error lines into it. A closed one becomes /dev/null.
bool OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so the lowest free one is `fd` itself.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return true;
}

}  // namespace

HostRunSaved* StartHostRun() {
  if (!OpenStandardDescriptors()) return nullptr;
  // A reader that went away (a closed pipe) is a failed write like any other: the stop
  // 101, with its exit actions, rather than a silent end by SIGPIPE halfway through.
  auto* saved = new HostRunSaved;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved->pipeAction);
  return saved;
}

void EndHostRun(HostRunSaved* saved) {
  ::sigaction(SIGPIPE, &saved->pipeAction, nullptr);
  delete saved;
}

std::vector<std::string> HostArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

bool SameHostFile(FILE* a, FILE* b) {
  struct stat x, y;
  if (a == nullptr || b == nullptr || ::fstat(fileno(a), &x) != 0 || ::fstat(fileno(b), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool IsTerminalStream(FILE* stream) { return stream != nullptr && fileno(stream) >= 0 && ::isatty(fileno(stream)); }

int ReadStandardInput(FILE* in, uint8_t* buffer, int size, bool wait) {
  const int fd = fileno(in);
  if (fd < 0) return -1;
  pollfd ready{fd, POLLIN, 0};
  if (!wait && ::poll(&ready, 1, 0) <= 0) return 0;
  ssize_t got;
  do {
    got = ::read(fd, buffer, size_t(size));
  } while (got < 0 && errno == EINTR);
  return got > 0 ? int(got) : -1;
}
