// The host's file system as the disk services need it, one file per host (host_files.cpp
// for POSIX, win32/host_files.cpp for Windows). Paths are UTF-8 with '/' between
// directories. A call that fails leaves a POSIX error number in errno, which
// host_errors.h turns into a DOS one. A descriptor is the C library's: read, write, lseek,
// fstat and close take it on every host.
#pragma once

#include <cstdio>
#include <string>

struct HostEntry {
  bool directory = false;
  bool regular = false;
  bool ownerWritable = false;  // false is the target system's read-only attribute
};

// What `path` names, its last link followed or not; false (errno) when it names nothing.
bool HostLookUp(const std::string& path, bool followLink, HostEntry& entry);
// The spelling of the first entry of `directory` ("" the current one, else ending in
// '/') that is called `name` in any case; "" when none, or when it cannot be listed.
std::string HostFindEntryIgnoringCase(const std::string& directory, const std::string& name);
// Opens an existing file: `flags` is O_RDONLY, O_WRONLY or O_RDWR. Binary, and never
// inherited by a process the program starts. The descriptor, or -1 (errno).
int HostOpenFile(const std::string& path, int flags);
// Makes what was written to `fd` lasting: 0, or -1 (errno) when the device failed.
int HostSyncFile(int fd);
// Renames `from` to `to`, replacing a file `to` names, in one step; false (errno).
bool HostRenameFile(const std::string& from, const std::string& to);
bool HostRemoveFile(const std::string& path);  // false (errno)
// The value of the environment variable `name`, as UTF-8; false when it is not set.
bool HostEnvironment(const char* name, std::string& value);
// A file opened as a C stream (fopen's modes) by its UTF-8 path; nullptr (errno) otherwise.
std::FILE* HostOpenStream(const std::string& path, const char* mode);
// Ends the process at once, as a kill would: no exit action, no clean-up (crash tests).
[[noreturn]] void HostKillProcess();
