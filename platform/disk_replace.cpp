// Files written whole, and one writer at a time.
//
// A new file is put in place of the old one so that the old file stays whole until the new
// one is complete and flushed, and so that the user's file stays what it was:
//  - a symbolic link is followed: the file it names is replaced, the link stays;
//  - the new file is made beside that file under a name of its own, created exclusively
//    (never an existing file or link), given the old file's permission bits and its owner
//    and group, flushed, and renamed over the old file in one step;
//  - a file with other hard links, one whose owner or group this process may not give, one
//    that is not a plain file, or one in a directory where no new file can be made, is
//    written over in place instead, from the content already complete in memory;
//  - a file that holds exactly the new bytes already is left alone.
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
#include <ctime>

#include "platform/disk_host.h"
#include "platform/host_errors.h"

namespace {

constexpr int NoError = 0;
constexpr int LinkLimit = 40;          // links followed in a row before giving up, as the host does
constexpr int TempNameAttempts = 100;  // fresh names tried when one is taken
constexpr const char* TempMarker = ".kro-";
constexpr size_t TempRandomChars = 6;
constexpr long DefaultNameMax = 255;
constexpr long LockPollMs = 20;
constexpr size_t CompareChunk = 16384;  // read of the old file when it may hold the new bytes

struct Place {
  std::string directory;  // ends in '/', or "" for the current directory
  std::string base;
};

Place SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string DirectoryOrDot(const std::string& directory) { return directory.empty() ? "." : directory; }

// The file `path` names once every symbolic link is followed; it need not exist.
int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int i = 0; i < LinkLimit; ++i) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return NoError;
    char link[4096];
    ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) return MapHostError(errno);
    std::string to(link, size_t(n));
    target = to[0] == '/' ? to : SplitPath(target).directory + to;
  }
  return MapHostError(ELOOP);
}

// The start of every temporary name for `base`, cut so that the whole name fits.
std::string TempPrefix(const Place& place) {
  long nameMax = ::pathconf(DirectoryOrDot(place.directory).c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = DefaultNameMax;
  size_t room = size_t(nameMax) - 1 - std::strlen(TempMarker) - TempRandomChars;
  return "." + place.base.substr(0, room) + TempMarker;
}

bool IsTempName(const char* name, const std::string& prefix) {
  size_t n = std::strlen(name);
  return n == prefix.size() + TempRandomChars && std::strncmp(name, prefix.data(), prefix.size()) == 0;
}

// Removes temporary files of `prefix` that no writer holds: those of killed runs.
void SweepLeftovers(const Place& place, const std::string& prefix) {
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

// Creates a fresh temporary file beside the target and holds its lock; -1 with errno set.
int CreateTemp(const Place& place, const std::string& prefix, std::string& tempPath) {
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

int Flush(int fd) { return ::fsync(fd) != 0 && errno != EINVAL ? MapWriteError(errno) : NoError; }

// The old file written over where it lies, from the complete new content.
int RewriteInPlace(Pc& pc, const std::string& target, const struct stat& old, const std::vector<uint8_t>& bytes) {
  int fault = CountDiskOperation(pc);
  if (fault != NoError) return fault;
  int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return MapHostError(errno);
  int error = WriteWhole(fd, bytes.data(), bytes.size());
  if (error == NoError && S_ISREG(old.st_mode) && ::ftruncate(fd, off_t(bytes.size())) != 0) {
    error = MapWriteError(errno);
  }
  if (error == NoError) error = Flush(fd);
  if (::close(fd) != 0 && error == NoError) error = MapWriteError(errno);
  return error;
}

// True when the regular file `target` holds exactly `bytes`; any doubt reads as a difference.
bool HoldsTheseBytes(const std::string& target, const struct stat& old, const std::vector<uint8_t>& bytes) {
  if (!S_ISREG(old.st_mode) || uint64_t(old.st_size) != bytes.size()) return false;
  int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t piece[CompareChunk];
  size_t at = 0;
  bool same = true;
  while (same && at < bytes.size()) {
    const ssize_t got = ::read(fd, piece, std::min(sizeof piece, bytes.size() - at));
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && std::memcmp(piece, bytes.data() + at, size_t(got)) == 0;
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

}  // namespace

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
  int fd = ::open(DirectoryOrDot(SplitPath(hostPath).directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int CheckNewFilePlace(const std::string& hostPath) {
  std::string target;
  int error = FollowLinks(hostPath, target);
  if (error != NoError) return error;
  struct stat info;
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return ErrAccessDenied;
    if (IsReadOnlyHostFile(target)) return ErrAccessDenied;
    // A file that is there must be writable: either it is replaced, or rewritten in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return MapHostError(errno);
    return NoError;
  }
  if (errno != ENOENT) return MapHostError(errno);
  // No file yet: one must be makeable in the directory.
  Place place = SplitPath(target);
  if (::faccessat(AT_FDCWD, DirectoryOrDot(place.directory).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : MapHostError(errno);
  }
  return NoError;
}

int PutNewFileInPlace(Pc& pc, const OpenFileEntry& entry) {
  std::string target;
  int error = FollowLinks(entry.hostPath, target);
  if (error != NoError) return error;
  struct stat old;
  bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && (S_ISDIR(old.st_mode) || IsReadOnlyHostFile(target))) return ErrAccessDenied;
  // A file that holds these bytes already stays as it is, time and all: a run that repeats
  // its output (the colour list of the same picture, a picture put back unedited) then
  // costs the disk nothing, and no flush.
  if (exists && HoldsTheseBytes(target, old, entry.bytes)) return NoError;
  if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) return RewriteInPlace(pc, target, old, entry.bytes);

  Place place = SplitPath(target);
  std::string prefix = TempPrefix(place);
  SweepLeftovers(place, prefix);
  std::string temp;
  int fd = CreateTemp(place, prefix, temp);
  if (fd < 0) {
    if (exists) return RewriteInPlace(pc, target, old, entry.bytes);  // no room beside it
    return MapHostError(errno);
  }
  if (!exists) TakeModelsMode(fd, entry.modelPath);
  if (exists && !TakeOwnerAndMode(fd, old)) {
    ::unlink(temp.c_str());
    ::close(fd);
    return RewriteInPlace(pc, target, old, entry.bytes);
  }
  error = CountDiskOperation(pc);
  if (error == NoError) error = WriteWhole(fd, entry.bytes.data(), entry.bytes.size());
  if (error == NoError) error = Flush(fd);
  if (error == NoError) error = CountDiskOperation(pc);  // the moment before the new file takes the name
  if (error == NoError && ::rename(temp.c_str(), target.c_str()) != 0) error = MapHostError(errno);
  if (error != NoError) ::unlink(temp.c_str());
  ::close(fd);
  if (error == NoError) SyncDirectoryOf(target);
  return error;
}

bool LockDirectoryOf(Pc& pc, const std::string& hostPath, int patienceMs) {
  if (pc.disk.runLock.fd >= 0) return true;
  std::string target;
  if (FollowLinks(hostPath, target) != NoError) target = hostPath;
  int fd = ::open(DirectoryOrDot(SplitPath(target).directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a directory that cannot be opened cannot be locked either: go on
  for (long waited = 0;; waited += LockPollMs) {
    int flags = patienceMs < 0 ? LOCK_EX : LOCK_EX | LOCK_NB;
    if (::flock(fd, flags) == 0) break;
    if (errno == EINTR) continue;
    int failure = errno;
    if (failure != EWOULDBLOCK || waited >= patienceMs) {
      ::close(fd);
      return failure != EWOULDBLOCK;  // a host without locks: go on unlocked
    }
    struct timespec pause = {0, LockPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
  pc.disk.runLock.fd = fd;
  return true;
}
