// The run's lock: one writer per file, however the file is reached.
//
// The lock is taken on the file itself, its inode, so every name of it shares one lock:
// a symbolic link, a hard link in another directory, a directory that others may write
// but not read. After the lock is had, the name must still name that inode (another run
// may have put a new file in place meanwhile: then the new one is locked instead). While
// there is no file yet, its directory is locked, and the file made under that lock takes
// the lock on as it gets its name (PutWholeFile). A replacement of the locked file hands
// the lock to the new file the same way, so a run waiting on the old inode finds the new
// one locked when it looks again.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/disk_host.h"
#include "platform/host_errors.h"

namespace {

constexpr int NoError = 0;
constexpr long LockPollMs = 20;
constexpr int ReplacedAttempts = 100;  // new files put in place while we waited, before giving up

enum class Wait : uint8_t { Got, Busy, Failed };

// Locks `fd`, polling until `patienceMs` have passed (< 0: blocking).
Wait LockWithPatience(int fd, long& patienceMs) {
  for (;;) {
    int flags = patienceMs < 0 ? LOCK_EX : LOCK_EX | LOCK_NB;
    if (::flock(fd, flags) == 0) return Wait::Got;
    if (errno == EINTR) continue;
#ifdef __EMSCRIPTEN__
    if (errno == ENOSYS) return Wait::Got;  // a page runs one program at a time: nobody to exclude
#endif
    if (errno != EWOULDBLOCK) return Wait::Failed;
    if (patienceMs <= 0) return Wait::Busy;
    struct timespec pause = {0, LockPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
    patienceMs = patienceMs > LockPollMs ? patienceMs - LockPollMs : 0;
  }
}

LockResult Impossible(HostFailure& failure, int hostError, const char* step) {
  failure = HostFailure{hostError == 0 ? ErrAccessDenied : MapHostError(hostError), hostError, step};
  return LockResult::Impossible;
}

// Opens the file for its lock only: without blocking (a FIFO would wait for a writer),
// for reading or, where it may only be written, for writing.
int OpenForLock(const std::string& target) {
  int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

LockResult LockRunFile(Pc& pc, const std::string& hostPath, int patienceMs, HostFailure& failure) {
  HeldLock& lock = pc.disk.runLock;
  long patience = patienceMs;
  for (int attempt = 0; attempt < ReplacedAttempts; ++attempt) {
    std::string target;
    if (FollowLinks(hostPath, target, failure) != NoError) return LockResult::Impossible;
    int fd = OpenForLock(target);
    if (fd < 0 && errno != ENOENT) return Impossible(failure, errno, "opening the file to lock it");
    if (fd >= 0) {
      struct stat held, named;
      if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        return Impossible(failure, 0, "not a regular file");
      }
      Wait got = LockWithPatience(fd, patience);
      if (got != Wait::Got) {
        int hostError = errno;
        ::close(fd);
        if (got == Wait::Busy) return LockResult::Busy;
        return Impossible(failure, hostError, "locking the file");
      }
      if (::lstat(target.c_str(), &named) != 0 || !SameFile(held, named)) {
        ::close(fd);  // another run put a new file in place meanwhile: lock that one
        continue;
      }
      lock.fd = fd;
      lock.device = uint64_t(held.st_dev);
      lock.inode = uint64_t(held.st_ino);
      lock.path = target;
      return LockResult::Held;
    }
    // No file yet: its directory, until the file made under this lock takes it over.
    const std::string directory = DirectoryOrDot(SplitHostPath(target).directory);
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return Impossible(failure, errno, "opening the directory to lock it (there is no file yet)");
    Wait got = LockWithPatience(dirFd, patience);
    if (got != Wait::Got) {
      int hostError = errno;
      ::close(dirFd);
      if (got == Wait::Busy) return LockResult::Busy;
      return Impossible(failure, hostError, "locking the directory");
    }
    struct stat named;
    if (::lstat(target.c_str(), &named) == 0) {
      ::close(dirFd);  // made meanwhile by the run that held the directory: lock the file
      continue;
    }
    lock.directoryFd = dirFd;
    lock.path = target;
    return LockResult::Held;
  }
  return Impossible(failure, EBUSY, "locking a file that is replaced again and again");
}
