// The process's side of a run on POSIX hosts (see host_process.h).
#include "platform/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

struct HostRunSaved {
  struct sigaction pipeAction {};
};

namespace {

// Blocks from this size on are mapped zero pages of their own: a page the program never
// touches is never resident. The sanitizer builds keep every block on the C heap, whose
// guards catch a write past its end.
constexpr size_t MappedBlockBytes = 32 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool HeapGuarded = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool HeapGuarded = true;
#else
constexpr bool HeapGuarded = false;
#endif
#else
constexpr bool HeapGuarded = false;
#endif

bool MappedBlock(size_t size) { return !HeapGuarded && size >= MappedBlockBytes; }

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

uint8_t* HostZeroedBlock(size_t size) {
  if (!MappedBlock(size)) return static_cast<uint8_t*>(std::calloc(size, 1));
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}

void HostFreeZeroedBlock(uint8_t* block, size_t size) {
  if (!MappedBlock(size)) {
    std::free(block);
  } else if (block != nullptr) {
    ::munmap(block, size);
  }
}
