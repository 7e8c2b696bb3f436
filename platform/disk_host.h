// What the disk services share inside platform/: the operation counter of the fault tests, and putting a new file in
// place.
#pragma once

#include <string>

#include "platform/pc.h"

// Counts one disk operation; returns the DOS error the fault tests chose for it, or 0.
int CountDiskOperation(Pc& pc);
// The read-only attribute: a regular file without its owner's write bit.
bool IsReadOnlyHostFile(const std::string& hostPath);

// The checks a create makes before anything is written: 0 or the DOS error number.
int CheckNewFilePlace(const std::string& hostPath);
// Puts the new content of `entry` (a NewFile) in place of its file: whole, so the old
// file stays as it was until the new one is complete and flushed. 0 or the DOS error.
int PutNewFileInPlace(Pc& pc, const OpenFileEntry& entry);
// Writes all `count` bytes to the host file `fd`, again after a short write or a signal:
// 0, or the DOS error of the write that failed.
int WriteWhole(int fd, const uint8_t* bytes, size_t count);
// Makes a rename in `hostPath`'s directory lasting before the caller goes on.
void SyncDirectoryOf(const std::string& hostPath);
// The exclusive lock behind DosLockPlace, on the directory `hostPath` lies in.
bool LockDirectoryOf(Pc& pc, const std::string& hostPath, int patienceMs);
