// The Windows host's side of the disk services that the POSIX host keeps in
// disk_journal.cpp, disk_lock.cpp and disk_replace.cpp, in terms of what
// win32/disk_replace.cpp provides: no redo journal yet (a file is put in place whole with
// ReplaceFileW; the in-place rewrite there is not journalled), no links to check, and the
// run's lock on the directory's lock file.
#include <fcntl.h>

#include <cerrno>

#include "platform/disk_host.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

// win32/disk_replace.cpp
int CheckNewFilePlace(const std::string& hostPath);
bool LockDirectoryOf(Pc& pc, const std::string& hostPath, int patienceMs);

int CheckNewFilePlace(const std::string& hostPath, bool replaceName) {
  (void)replaceName;  // no links on this host to replace or follow
  return CheckNewFilePlace(hostPath);
}

int FollowLinks(const std::string& path, std::string& target, HostFailure& failure) {
  (void)failure;
  target = path;
  return 0;
}

int FinishPendingRewrite(const std::string& hostPath, int (*countOperation)(void*), void* context,
                         HostFailure& failure) {
  (void)hostPath, (void)countOperation, (void)context, (void)failure;
  return 0;
}

int OpenRegularHostFile(const std::string& path, int flags, int& fd) {
  HostEntry entry;
  if (HostLookUp(path, true, entry) && !entry.regular) return ErrAccessDenied;
  fd = HostOpenFile(path, flags);
  return fd < 0 ? MapHostError(errno) : 0;
}

LockResult LockRunFile(Pc& pc, const std::string& hostPath, int patienceMs, HostFailure& failure) {
  (void)failure;
  return LockDirectoryOf(pc, hostPath, patienceMs) ? LockResult::Held : LockResult::Busy;
}
