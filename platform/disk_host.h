// What the disk services share inside platform/: the operation counter of the fault tests,
// putting a new file in place, the redo journal of a rewrite in place, and the run's lock.
//
// Everything here is the host's side (disk_replace.cpp, disk_journal.cpp, disk_lock.cpp
// and whole_file.cpp for POSIX; win32/ for Windows, see win32/platform.cmake): a host of
// another kind provides these same functions in files of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc.h"

// Counts one disk operation; returns the DOS error the fault tests chose for it, or 0.
int CountDiskOperation(Pc& pc);
// The read-only attribute: a regular file without its owner's write bit.
bool IsReadOnlyHostFile(const std::string& hostPath);

// One whole-file write on the host, with a machine (a created file put in place at its
// close) or without one (WriteHostFileWhole).
struct WholeWrite {
  std::string hostPath;  // links not yet followed
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  std::string modelPath;     // whose permission bits and group a file made afresh takes; "" none
  bool replaceName = false;  // the name itself takes a new file: a link there is replaced
  // The fault tests' count of disk operations: 0 or the error to fail with.
  int (*countOperation)(void* context) = nullptr;
  void* context = nullptr;
  HeldLock* runLock = nullptr;  // moves to the new file when it replaces the locked one
};

// How a host step failed: the DOS error, and the host's errno with the step, for a line
// that says why.
struct HostFailure {
  int code = 0;
  int hostError = 0;
  const char* step = "";
};

// The checks a create makes before anything is written: 0 or the DOS error number.
int CheckNewFilePlace(const std::string& hostPath, bool replaceName);
// Puts `job`'s bytes in place of its file, whole: 0 or the DOS error (`failure` says why).
int PutWholeFile(const WholeWrite& job, HostFailure& failure);
// Puts the new content of `entry` (a NewFile) in place of its file, whole, so the old
// file stays as it was until the new one is complete and flushed. 0 or the DOS error.
int PutNewFileInPlace(Pc& pc, const OpenFileEntry& entry);
// Writes all `count` bytes to the host file `fd`, again after a short write or a signal:
// 0, or the DOS error of the write that failed.
int WriteWhole(int fd, const uint8_t* bytes, size_t count);
// Makes a rename in `hostPath`'s directory lasting before the caller goes on.
void SyncDirectoryOf(const std::string& hostPath);
// Opens an existing regular file (`flags` O_RDONLY, O_WRONLY or O_RDWR) without waiting on
// it: a device, FIFO or socket is refused (access denied) before it is used. 0 or the DOS
// error; `fd` the descriptor.
int OpenRegularHostFile(const std::string& path, int flags, int& fd);

// ---------------------------------------------------------------- shared by the host files

struct HostPlace {
  std::string directory;  // ends in '/', or "" for the current directory
  std::string base;
};
HostPlace SplitHostPath(const std::string& path);
std::string DirectoryOrDot(const std::string& directory);
// The file `path` names once every symbolic link is followed; it need not exist. A link
// in a sticky world-writable directory is followed only when it belongs to this user or
// to the directory's owner (the host's protected-links rule): otherwise access denied.
int FollowLinks(const std::string& path, std::string& target, HostFailure& failure);
// The start of every temporary name beside `place.base`, cut so that the whole name fits.
std::string TempPrefix(const HostPlace& place);
// A fresh temporary file beside the target, made exclusively and locked: its descriptor,
// or -1 with errno set.
int CreateTemp(const HostPlace& place, const std::string& prefix, std::string& tempPath);
// Flushes `fd`: 0 or the DOS error.
int FlushHostFile(int fd);

// ---------------------------------------------------------------- the redo journal

// Writes `job`'s bytes over the regular file `target` where it lies, all or nothing: the
// room is reserved, the whole new content is written and flushed beside it as a journal,
// and only then is the file written over; a run killed after that finishes it next time.
int RewriteInPlace(const WholeWrite& job, const std::string& target, HostFailure& failure);
// Finishes a rewrite in place of the file `hostPath` names that a killed run left complete
// (and drops an incomplete one): 0, or the DOS error of the write it could not finish.
int FinishPendingRewrite(const std::string& hostPath, int (*countOperation)(void*), void* context,
                         HostFailure& failure);

// ---------------------------------------------------------------- the run's lock

enum class LockResult : uint8_t { Held, Busy, Impossible };
// Takes the run's lock (pc.disk.runLock) on the file `hostPath` names (links followed), or
// on its directory while there is no such file, waiting at most `patienceMs` (< 0: as long
// as it takes). Impossible (no lock can be had: `failure` says why) means the run must
// not go on.
LockResult LockRunFile(Pc& pc, const std::string& hostPath, int patienceMs, HostFailure& failure);
