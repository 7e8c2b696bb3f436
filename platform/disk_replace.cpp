// Files written whole, and one writer at a time.
//
// A new file is put in place of the old one so that the old file stays whole until the new
// one is complete and flushed, and so that the user's file stays what it was:
//  - a symbolic link is followed: the file it names is replaced, the link stays;
//  - the new file is made beside that file under a name of its own, created exclusively
//    (never an existing file or link), given the old file's permission bits and its owner
//    and group, flushed, and renamed over the old file in one step;
//  - a file with other hard links, or one whose owner or group this process may not give,
//    is written over where it lies instead, through the redo journal (disk_journal.cpp),
//    so that this too is all or nothing;
//  - only regular files are written: a device, FIFO or socket at the name is refused;
//  - a file that holds exactly the new bytes already is left alone.
// A create that replaces the name itself (the backup) puts a new file there whatever the
// name was: a symbolic or hard link there is replaced, never written through.
// The temporary file is `.NAME.kro-XXXXXX` (NAME cut so that the whole fits the host's name
// limit). Its writer holds a lock on it until it is renamed or removed; one that nobody
// holds is left over from a killed run and is removed by the next writer of that file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/disk_host.h"
#include "platform/host_errors.h"

namespace {

constexpr int NoError = 0;
constexpr int LinkLimit = 40;          // links followed in a row before giving up, as the host does
constexpr int TempNameAttempts = 100;  // fresh names tried when one is taken
constexpr const char* TempMarker = ".kro-";
constexpr size_t TempRandomChars = 6;
constexpr long DefaultNameMax = 255;
constexpr size_t CompareChunk = 16384;  // read of the old file when it may hold the new bytes

int Fail(HostFailure& failure, int code, int hostError, const char* step) {
  failure = HostFailure{code, hostError, step};
  return code;
}

// The host's protected-links rule: in a directory that everybody may write and only owners
// may clear (sticky), a link is followed only when it belongs to this user or to the
// directory's owner, so nobody can plant a link that makes another user write elsewhere.
bool MayFollow(const std::string& linkPath, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat directory;
  if (::stat(DirectoryOrDot(SplitHostPath(linkPath).directory).c_str(), &directory) != 0) return false;
  const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == directory.st_uid;
}

bool IsTempName(const char* name, const std::string& prefix) {
  size_t n = std::strlen(name);
  return n == prefix.size() + TempRandomChars && std::strncmp(name, prefix.data(), prefix.size()) == 0;
}

// Removes temporary files of `prefix` that no writer holds: those of killed runs.
void SweepLeftovers(const HostPlace& place, const std::string& prefix) {
  DIR* dir = ::opendir(DirectoryOrDot(place.directory).c_str());
  if (dir == nullptr) return;
  int dirFd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name, prefix)) continue;
    int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// True when the regular file `target` holds exactly `bytes`; any doubt reads as a difference.
bool HoldsTheseBytes(const std::string& target, const struct stat& old, const uint8_t* bytes, size_t count) {
  if (!S_ISREG(old.st_mode) || uint64_t(old.st_size) != count) return false;
  int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t piece[CompareChunk];
  size_t at = 0;
  bool same = true;
  while (same && at < count) {
    const ssize_t got = ::read(fd, piece, std::min(sizeof piece, count - at));
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && std::memcmp(piece, bytes + at, size_t(got)) == 0;
    if (same) at += size_t(got);
  }
  ::close(fd);
  return same;
}

// The temporary file takes the old file's owner, group and permission bits; false when
// the owner or group cannot be given (the file is then rewritten in place).
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  struct stat made;
  if (::fstat(fd, &made) != 0) return false;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  // After the owner: changing it clears the set-user and set-group bits.
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// A file made afresh takes the model's permission bits and, where it may, its group; the
// group's bits only with the group.
void TakeModelsMode(int fd, const std::string& modelPath) {
  struct stat model, made;
  if (modelPath.empty() || ::stat(modelPath.c_str(), &model) != 0 || ::fstat(fd, &made) != 0) return;
  mode_t mode = model.st_mode & 0777;
  if (made.st_gid != model.st_gid && ::fchown(fd, uid_t(-1), model.st_gid) != 0) mode &= ~mode_t(0070);
  ::fchmod(fd, mode);
}

int CountStep(const WholeWrite& job, HostFailure& failure) {
  int fault = job.countOperation != nullptr ? job.countOperation(job.context) : NoError;
  return fault != NoError ? Fail(failure, fault, 0, "a fault test") : NoError;
}

// The run's lock is on the file about to be replaced (or on the directory of a file about
// to be made): the new file, locked since it was made, takes the lock over.
bool TakesTheRunLock(const WholeWrite& job, const std::string& target, bool exists, const struct stat& old) {
  if (job.runLock == nullptr) return false;
  const HeldLock& lock = *job.runLock;
  if (exists) return lock.fd >= 0 && uint64_t(old.st_dev) == lock.device && uint64_t(old.st_ino) == lock.inode;
  return lock.fd < 0 && lock.directoryFd >= 0 && lock.path == target;
}

void HandOverRunLock(HeldLock& lock, int fd) {
  struct stat made;
  if (::fstat(fd, &made) != 0) return;
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = fd;
  lock.device = uint64_t(made.st_dev);
  lock.inode = uint64_t(made.st_ino);
}

// Where the new bytes go: the name itself, or the file its links name. Fills `old` and
// `exists`; refuses what is not a regular file.
int FindTarget(const WholeWrite& job, std::string& target, struct stat& old, bool& exists, HostFailure& failure) {
  target = job.hostPath;
  if (!job.replaceName) {
    int error = FollowLinks(job.hostPath, target, failure);
    if (error != NoError) return error;
  }
  exists = ::lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return Fail(failure, MapHostError(errno), errno, "looking at the file");
  if (!exists || (job.replaceName && S_ISLNK(old.st_mode))) return NoError;
  if (S_ISDIR(old.st_mode)) return Fail(failure, ErrAccessDenied, EISDIR, "looking at the file");
  if (!S_ISREG(old.st_mode)) return Fail(failure, ErrAccessDenied, 0, "not a regular file");
  if (IsReadOnlyHostFile(target)) return Fail(failure, ErrAccessDenied, EACCES, "a read-only file");
  return NoError;
}

}  // namespace

HostPlace SplitHostPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string DirectoryOrDot(const std::string& directory) { return directory.empty() ? "." : directory; }

int FollowLinks(const std::string& path, std::string& target, HostFailure& failure) {
  target = path;
  for (int i = 0; i < LinkLimit; ++i) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return NoError;
    if (!MayFollow(target, info))
      return Fail(failure, ErrAccessDenied, 0, "a link of another user in a shared directory");
    char link[4096];
    ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) return Fail(failure, MapHostError(errno), errno, "reading a link");
    std::string to(link, size_t(n));
    target = to[0] == '/' ? to : SplitHostPath(target).directory + to;
  }
  return Fail(failure, MapHostError(ELOOP), ELOOP, "following links");
}

std::string TempPrefix(const HostPlace& place) {
  long nameMax = ::pathconf(DirectoryOrDot(place.directory).c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = DefaultNameMax;
  size_t room = size_t(nameMax) - 1 - std::strlen(TempMarker) - TempRandomChars;
  std::string prefix = ".";
  prefix.append(place.base, 0, room);
  return prefix + TempMarker;
}

int CreateTemp(const HostPlace& place, const std::string& prefix, std::string& tempPath) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
    uint8_t random[TempRandomChars];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
      for (size_t i = 0; i < TempRandomChars; ++i) random[i] = uint8_t(std::rand());
    }
    std::string name = prefix;
    for (uint8_t r : random) name.push_back(Alphabet[r % (sizeof Alphabet - 1)]);
    tempPath = place.directory + name;
    int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A sweep of another writer may have taken the file between its making and its lock
    // (it then holds the lock, or has removed the name). A host without locks: go on.
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK) return fd;
    struct stat info;
    if (locked && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

int FlushHostFile(int fd) { return ::fsync(fd) != 0 && errno != EINVAL ? MapWriteError(errno) : NoError; }

int WriteWhole(int fd, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? MapWriteError(errno) : ErrShortWrite;
    done += size_t(n);
  }
  return NoError;
}

void SyncDirectoryOf(const std::string& hostPath) {
  int fd = ::open(DirectoryOrDot(SplitHostPath(hostPath).directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int OpenRegularHostFile(const std::string& path, int flags, int& fd) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return ErrAccessDenied;
  fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return MapHostError(errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ErrAccessDenied;
  }
  // A regular file never blocks: the status flags as asked for, without O_NONBLOCK (the
  // call only takes the flags it may change from them).
  ::fcntl(fd, F_SETFL, flags);
  return NoError;
}

int CheckNewFilePlace(const std::string& hostPath, bool replaceName) {
  std::string target = hostPath;
  HostFailure failure;
  if (!replaceName && FollowLinks(hostPath, target, failure) != NoError) return failure.code;
  struct stat info;
  if (::lstat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return ErrAccessDenied;
    if (replaceName && S_ISLNK(info.st_mode)) return NoError;  // replaced, never followed
    // Only regular files are written: a device, FIFO or socket is refused at once.
    if (!S_ISREG(info.st_mode)) return ErrAccessDenied;
    if (IsReadOnlyHostFile(target)) return ErrAccessDenied;
    // A file that is there must be writable: either it is replaced, or rewritten in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return MapHostError(errno);
    return NoError;
  }
  if (errno != ENOENT) return MapHostError(errno);
  // No file yet: one must be makeable in the directory.
  HostPlace place = SplitHostPath(target);
  if (::faccessat(AT_FDCWD, DirectoryOrDot(place.directory).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : MapHostError(errno);
  }
  return NoError;
}

int PutWholeFile(const WholeWrite& job, HostFailure& failure) {
  std::string target;
  struct stat old;
  bool exists = false;
  int error = FindTarget(job, target, old, exists, failure);
  if (error != NoError) return error;
  const bool ownFile = exists && S_ISREG(old.st_mode);
  // A name that must be a file of its own, but is another file's hard link, gets a new one.
  const bool keepsOldFile = ownFile && !(job.replaceName && old.st_nlink > 1);
  // A file that holds these bytes already stays as it is, time and all: a run that repeats
  // its output (the colour list of the same picture, a picture put back unedited) then
  // costs the disk nothing, and no flush.
  if (keepsOldFile && HoldsTheseBytes(target, old, job.bytes, job.count)) return NoError;

  HostPlace place = SplitHostPath(target);
  std::string prefix = TempPrefix(place);
  SweepLeftovers(place, prefix);
  if (ownFile && old.st_nlink > 1 && !job.replaceName) return RewriteInPlace(job, target, failure);
  std::string temp;
  int fd = CreateTemp(place, prefix, temp);
  if (fd < 0) {
    const int code = errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : MapHostError(errno);
    return Fail(failure, code, errno, "making the new file beside the old one");
  }
  if (!keepsOldFile) TakeModelsMode(fd, job.modelPath);
  if (keepsOldFile && !TakeOwnerAndMode(fd, old)) {
    ::unlink(temp.c_str());
    ::close(fd);
    return RewriteInPlace(job, target, failure);
  }
  const bool takesLock = TakesTheRunLock(job, target, exists, old);
  error = CountStep(job, failure);
  if (error == NoError) {
    error = WriteWhole(fd, job.bytes, job.count);
    if (error != NoError) Fail(failure, error, errno, "writing the new file");
  }
  if (error == NoError && (error = FlushHostFile(fd)) != NoError) Fail(failure, error, errno, "flushing the new file");
  if (error == NoError) error = CountStep(job, failure);  // the moment before the new file takes the name
  if (error == NoError && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = Fail(failure, MapHostError(errno), errno, "putting the new file in place");
  }
  if (error != NoError) ::unlink(temp.c_str());
  if (error == NoError && takesLock) {
    HandOverRunLock(*job.runLock, fd);  // the new file, locked since it was made, keeps the run's lock
  } else {
    ::close(fd);
  }
  if (error == NoError) SyncDirectoryOf(target);
  return error;
}

namespace {

int CountForMachine(void* context) { return CountDiskOperation(*static_cast<Pc*>(context)); }

}  // namespace

int PutNewFileInPlace(Pc& pc, const OpenFileEntry& entry) {
  WholeWrite job;
  job.hostPath = entry.hostPath;
  job.bytes = entry.bytes.data();
  job.count = entry.bytes.size();
  job.modelPath = entry.modelPath;
  job.replaceName = entry.replaceName;
  job.countOperation = CountForMachine;
  job.context = &pc;
  job.runLock = &pc.disk.runLock;
  HostFailure failure;
  return PutWholeFile(job, failure);
}
