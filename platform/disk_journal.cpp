// A file written over where it lies, all or nothing, through a redo journal.
//
// A file with other hard links, or one whose owner this process may not give, cannot be
// replaced by a new file: it is written over in place. So that this too leaves the old
// file or the new one, whatever happens:
//  1. the room the new content needs is reserved in the file (its size and bytes kept);
//  2. the whole new content is written beside it under a temporary name, flushed, and
//     renamed to `.NAME.kro-journal`: from this moment the write is decided;
//  3. the part beyond the old end is written first; when the disk has no room for it
//     (where nothing could be reserved) the file is cut back and the journal removed, so
//     the run has changed nothing;
//  4. the rest is written, the file cut to its new length and flushed;
//  5. the journal is removed.
// A run killed after step 2 leaves a complete journal: the next run that opens or makes
// the file writes it over from the journal first (FinishPendingRewrite). A journal that
// is not complete, or whose file has since been replaced, is dropped. The journal's
// writer holds its lock until the journal is gone, so no other run acts on it meanwhile.
// While the journal is there the file itself names it in an extended attribute, so a run
// that reaches the file by another hard link, in another directory, finds it too (where
// the file system keeps no such attributes, only the name beside the journal leads to it).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/disk_host.h"
#include "platform/host_errors.h"
#include "platform/journal_format.h"

namespace {

constexpr int NoError = 0;
constexpr const char* JournalMarker = ".kro-journal";
constexpr long DefaultNameMax = 255;
constexpr const char* JournalAttribute = "user.kro.journal";  // the journal's absolute path
constexpr size_t MaxJournalPath = 4096;

int Fail(HostFailure& failure, int code, int hostError, const char* step) {
  failure = HostFailure{code, hostError, step};
  return code;
}

std::string JournalPath(const HostPlace& place) {
  long nameMax = ::pathconf(DirectoryOrDot(place.directory).c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = DefaultNameMax;
  size_t room = size_t(nameMax) - 1 - std::strlen(JournalMarker);
  std::string path = place.directory + ".";
  path.append(place.base, 0, room);
  return path + JournalMarker;
}

int WriteAt(int fd, const uint8_t* bytes, size_t count, uint64_t offset) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, bytes + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? MapWriteError(errno) : ErrShortWrite;
    done += size_t(n);
  }
  return NoError;
}

// Step 1. A file system that cannot reserve (or a host without the call) is no failure:
// step 3 then claims the room while the change can still be taken back. Emscripten's
// fallocate ignores the keep-size mode and grows the file, so it is not used there.
int ReserveRoom(int fd, size_t count, HostFailure& failure) {
#ifdef KRO_TEST_HOOKS
  if (std::getenv("KRO_NO_RESERVE") != nullptr) return NoError;  // the tests' disk that cannot reserve
#endif
#if defined(FALLOC_FL_KEEP_SIZE) && !defined(__EMSCRIPTEN__)
  if (count == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(count)) == 0) return NoError;
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO) {
    return Fail(failure, MapWriteError(errno), errno, "reserving room for the file");
  }
#else
  (void)fd;
  (void)count;
  (void)failure;
#endif
  return NoError;
}

// Step 2: the journal, complete and flushed under its own name; its descriptor, locked,
// or -1 with `failure` set and nothing left behind.
int PublishJournal(const WholeWrite& job, const std::string& target, const struct stat& file,
                   const std::string& journal, HostFailure& failure) {
  const HostPlace place = SplitHostPath(target);
  std::string temp;
  int fd = CreateTemp(place, TempPrefix(place), temp);
  if (fd < 0) {
    Fail(failure, MapHostError(errno), errno, "making the journal beside the file");
    return -1;
  }
  // Readable by whom the file is readable; in the file's group where this user may give it.
  mode_t mode = 0600;
  if (::fchown(fd, uid_t(-1), file.st_gid) == 0) mode |= file.st_mode & 0040;
  ::fchmod(fd, mode);
  const std::string head =
      JournalHead(JournalIdentity{uint64_t(file.st_dev), uint64_t(file.st_ino), place.base}, job.count);
  uint8_t check[JournalCheckBytes];
  PutJournalCheck(JournalCheck(head, job.bytes, job.count), check);
  int error = WriteWhole(fd, reinterpret_cast<const uint8_t*>(head.data()), head.size());
  if (error == NoError) error = WriteWhole(fd, job.bytes, job.count);
  if (error == NoError) error = WriteWhole(fd, check, sizeof check);
  if (error != NoError) Fail(failure, error, errno, "writing the journal");
  if (error == NoError && (error = FlushHostFile(fd)) != NoError) Fail(failure, error, errno, "flushing the journal");
  if (error == NoError && ::rename(temp.c_str(), journal.c_str()) != 0) {
    error = Fail(failure, MapHostError(errno), errno, "putting the journal in place");
  }
  if (error != NoError) {
    ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  SyncDirectoryOf(journal);
  return fd;
}

// Removes the journal `fd` holds, if its name still names it.
void RemoveJournal(const std::string& journal, int fd) {
  struct stat held, named;
  if (::fstat(fd, &held) == 0 && ::lstat(journal.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
      held.st_dev == named.st_dev && ::unlink(journal.c_str()) == 0) {
    SyncDirectoryOf(journal);
  }
  ::close(fd);
}

int CountStep(int (*countOperation)(void*), void* context, HostFailure& failure) {
  int fault = countOperation != nullptr ? countOperation(context) : NoError;
  return fault != NoError ? Fail(failure, fault, 0, "a fault test") : NoError;
}

// Steps 4 and the flush: the whole content over the file, cut to its length.
int WriteOver(int fd, const uint8_t* bytes, size_t count, HostFailure& failure) {
  int error = WriteAt(fd, bytes, count, 0);
  if (error == NoError && ::ftruncate(fd, off_t(count)) != 0) error = MapWriteError(errno);
  if (error == NoError) error = FlushHostFile(fd);
  return error != NoError ? Fail(failure, error, errno, "writing the file in place") : NoError;
}

// A journal is acted on only when its maker could have written the file itself, so that
// nobody can plant one that makes another user write into a file.
bool MakerMayWrite(const struct stat& journal, const struct stat& file) {
  if (journal.st_uid == ::geteuid() || journal.st_uid == file.st_uid) return true;
  if ((file.st_mode & S_IWOTH) != 0) return true;
  return (file.st_mode & S_IWGRP) != 0 && journal.st_gid == file.st_gid;
}

bool ReadAll(int fd, std::vector<uint8_t>& bytes, uint64_t size) {
  bytes.resize(size_t(size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

// The file names its journal while it is being written over (best effort: a file system
// without user attributes keeps only the journal beside the name).
void PointToJournal(int fd, const std::string& journal) {
  const HostPlace place = SplitHostPath(journal);
  char* directory = ::realpath(DirectoryOrDot(place.directory).c_str(), nullptr);
  if (directory == nullptr) return;
  const std::string where = std::string(directory) + "/" + place.base;
  std::free(directory);
  ::fsetxattr(fd, JournalAttribute, where.data(), where.size(), 0);
}

// The journal the file `target` names, if it names one other than `beside`; "" when none.
std::string JournalNamedBy(const std::string& target, const std::string& beside) {
  char where[MaxJournalPath];
  const ssize_t n = ::getxattr(target.c_str(), JournalAttribute, where, sizeof where);
  if (n <= 0 || where[0] != '/') return "";
  std::string path(where, size_t(n));
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) {
    ::removexattr(target.c_str(), JournalAttribute);  // left by a run killed as it finished
    return "";
  }
  char* resolved = ::realpath(DirectoryOrDot(SplitHostPath(beside).directory).c_str(), nullptr);
  const bool same = resolved != nullptr && path == std::string(resolved) + "/" + SplitHostPath(beside).base;
  std::free(resolved);
  return same ? "" : path;
}

int FinishJournal(const std::string& journalPath, const std::string& target, int (*countOperation)(void*),
                  void* context, HostFailure& failure);

}  // namespace

int RewriteInPlace(const WholeWrite& job, const std::string& target, HostFailure& failure) {
  int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(failure, MapHostError(errno), errno, "opening the file to write it in place");
  struct stat file;
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    ::close(fd);
    return Fail(failure, ErrAccessDenied, 0, "not a regular file");
  }
  const uint64_t oldSize = uint64_t(file.st_size);
  const std::string journal = JournalPath(SplitHostPath(target));
  int error = ReserveRoom(fd, job.count, failure);
  int journalFd = error == NoError ? PublishJournal(job, target, file, journal, failure) : -1;
  if (journalFd < 0) {
    ::close(fd);
    return failure.code;
  }
  PointToJournal(fd, journal);
  // Step 3: the new end first, while the old bytes are all still there.
  error = CountStep(job.countOperation, job.context, failure);
  if (error == NoError && job.count > oldSize) {
    error = WriteAt(fd, job.bytes + oldSize, size_t(job.count - oldSize), oldSize);
    if (error != NoError) Fail(failure, error, errno, "writing the file in place");
  }
  if (error == NoError) error = CountStep(job.countOperation, job.context, failure);
  if (error != NoError) {
    if (::ftruncate(fd, off_t(oldSize)) == 0 && ::fsync(fd) == 0) {
      ::fremovexattr(fd, JournalAttribute);
      RemoveJournal(journal, journalFd);
    } else {
      ::close(journalFd);  // the file is not the old one: the journal finishes it next time
    }
    ::close(fd);
    return error;
  }
  // Step 4. A failure from here on leaves the journal, which finishes the file next time.
  error = WriteOver(fd, job.bytes, job.count, failure);
  if (error != NoError) {
    ::close(fd);
    ::close(journalFd);
    return error;
  }
  if (job.countOperation != nullptr) job.countOperation(job.context);  // a kill point only: the file is whole
  ::fremovexattr(fd, JournalAttribute);
  ::close(fd);
  RemoveJournal(journal, journalFd);
  return NoError;
}

int FinishPendingRewrite(const std::string& hostPath, int (*countOperation)(void*), void* context,
                         HostFailure& failure) {
  std::string target;
  HostFailure ignored;
  if (FollowLinks(hostPath, target, ignored) != NoError) return NoError;  // the open itself says why
  const std::string beside = JournalPath(SplitHostPath(target));
  int error = FinishJournal(beside, target, countOperation, context, failure);
  if (error != NoError) return error;
  // Reached by another hard link: the journal beside the name it was written by.
  const std::string named = JournalNamedBy(target, beside);
  return named.empty() ? NoError : FinishJournal(named, target, countOperation, context, failure);
}

namespace {

// Acts on the journal at `journalPath` if it is one of `target`'s (the file as the run
// reached it): finishes a whole one, drops one that is not.
int FinishJournal(const std::string& journalPath, const std::string& target, int (*countOperation)(void*),
                  void* context, HostFailure& failure) {
  const HostPlace place = SplitHostPath(journalPath);
  struct stat held, named;
  if (::lstat(journalPath.c_str(), &named) != 0) return NoError;  // the usual case: nothing pending
  int journalFd = ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (journalFd < 0) return NoError;
  // A writer still at work holds the lock until its journal is gone.
  while (::flock(journalFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::vector<uint8_t> bytes;
  JournalIdentity j;
  const uint8_t* content = nullptr;
  size_t contentBytes = 0;
  if (::fstat(journalFd, &held) != 0 || !S_ISREG(held.st_mode) || ::lstat(journalPath.c_str(), &named) != 0 ||
      named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
    ::close(journalFd);  // gone meanwhile: its writer finished
    return NoError;
  }
  const bool whole = uint64_t(held.st_size) <= MaxJournalBytes && ReadAll(journalFd, bytes, uint64_t(held.st_size)) &&
                     ParseJournal(bytes.data(), bytes.size(), j, content, contentBytes);
  struct stat file, reached;
  const std::string filePath = place.directory + j.name;
  const bool current = whole && ::lstat(filePath.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
                       uint64_t(file.st_dev) == j.device && uint64_t(file.st_ino) == j.inode;
  if (current &&
      (::stat(target.c_str(), &reached) != 0 || reached.st_ino != file.st_ino || reached.st_dev != file.st_dev)) {
    ::close(journalFd);  // another file's journal (the name beside was cut to fit): not ours to act on
    return NoError;
  }
  if (current && !MakerMayWrite(held, file)) {
    ::close(journalFd);  // not one this system's writer of the file made: left alone
    return NoError;
  }
  if (!current) {
    RemoveJournal(journalPath, journalFd);  // incomplete, or its file replaced since
    return NoError;
  }
  int error = CountStep(countOperation, context, failure);
  int fd = error == NoError ? ::open(filePath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  if (error == NoError && fd < 0) error = Fail(failure, MapHostError(errno), errno, "finishing an interrupted write");
  if (error == NoError) error = WriteOver(fd, content, contentBytes, failure);
  if (error == NoError) ::fremovexattr(fd, JournalAttribute);
  if (fd >= 0) ::close(fd);
  if (error != NoError) {
    ::close(journalFd);
    return error;
  }
  if (countOperation != nullptr) countOperation(context);  // a kill point only: the file is whole
  RemoveJournal(journalPath, journalFd);
  return NoError;
}

}  // namespace
