// Disk side of the machine: the table of open files and the fault injector of the tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

constexpr int MaxOpenFiles = 15;  // FILES=20 less the five standard handles

// A file being written whole is held in memory until it is put in place; the largest the
// programs make is a library with every one of its 150 streams at the 65535-byte limit
// (under 10 MB). More than this is taken as a full disk.
constexpr uint32_t MaxNewFileBytes = 16u << 20;

// Host (a file opened in place), the standard streams, or NewFile: made by a create and
// kept in memory, the old file of that name untouched until the new one is put in place.
enum class FileKind : uint8_t { Closed, Host, StandardInput, StandardOutput, NewFile };

struct OpenFileEntry {
  OpenFileEntry() = default;
  OpenFileEntry(FileKind k, int f, std::string n) : kind(k), fd(f), name(std::move(n)) {}

  FileKind kind = FileKind::Closed;
  int fd = -1;
  std::string name;  // as the program spelled it, for run-time error lines
  // NewFile only.
  std::string hostPath;        // the name resolved on the host (links not yet followed)
  std::string modelPath;       // whose permission bits a file made afresh takes; "" none
  std::vector<uint8_t> bytes;  // the whole new content
  uint64_t position = 0;
  bool replaceName = false;  // the name itself takes a new file: a link there is not followed
};

// The run's exclusive lock, held until the machine is taken down: on the file itself (its
// inode, so every name and link of it shares the lock), or on its directory while the
// file does not exist yet. A replacement of the locked file hands the lock on to the new
// file before it takes the name.
struct HeldLock {
  int fd = -1;           // the locked file
  int directoryFd = -1;  // the directory, locked while the file was missing
  uint64_t device = 0, inode = 0;
  std::string path;  // the locked file's host path, its links followed
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release() {
    if (fd >= 0) ::close(fd);
    if (directoryFd >= 0) ::close(directoryFd);
    fd = -1;
    directoryFd = -1;
  }
  ~HeldLock() { Release(); }
};

struct DiskState {
  OpenFileEntry files[MaxOpenFiles];
  int operations = 0;  // disk operations so far, counted for fault injection
#ifdef KRO_TEST_HOOKS
  int killAtOperation = 0;  // KRO_KILL_AT_OP: raise SIGKILL at this operation (crash tests)
#endif
  HeldLock runLock;  // DosLockPlace's lock, kept for the rest of the run
};
