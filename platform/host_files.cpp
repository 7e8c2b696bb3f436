// The host's file system on POSIX hosts (see host_files.h).
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/machine.h"

// Fills `entry` only on success. A link whose target is gone fails when followed, but otherwise is
// found as neither directory nor regular; `ownerWritable` is the owner's mode bit, not this
// process's right to write.
bool HostLookUp(const std::string& path, bool followLink, HostEntry& entry) {
  struct stat info;
  if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return false;
  entry.directory = S_ISDIR(info.st_mode);
  entry.regular = S_ISREG(info.st_mode);
  entry.ownerWritable = (info.st_mode & S_IWUSR) != 0;
  return true;
}

// An empty result means no match or an unreadable directory. Where names differ only in case, the
// first one readdir yields wins, in no set order.
std::string HostFindEntryIgnoringCase(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(name, entry->d_name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The mode counts only when `flags` creates the file, less the umask: 022 leaves 0644.
int HostOpenFile(const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); }

// A device that cannot be synchronised (a pipe, a terminal) has nothing to make lasting.
int HostSyncFile(int fd) { return ::fsync(fd) != 0 && errno != EINVAL ? -1 : 0; }

// An existing `to` is replaced in one step; across file systems this fails with EXDEV.
bool HostRenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool HostRemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// `value` stays untouched when the variable is unset; one set but empty still returns true.
bool HostEnvironment(const char* name, std::string& value) {
  const char* found = std::getenv(name);
  if (found != nullptr) value = found;
  return found != nullptr;
}

std::FILE* HostOpenStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

void HostKillProcess() {
  std::raise(SIGKILL);
  std::abort();  // not reached: SIGKILL cannot be caught
}
