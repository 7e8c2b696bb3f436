// Disk side of the machine: the table of open files and the fault injector of the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int MaxOpenFiles = 15;  // FILES=20 less the five standard handles

enum class FileKind : uint8_t { Closed, Host, StandardInput, StandardOutput };

struct OpenFileEntry {
  FileKind kind = FileKind::Closed;
  int fd = -1;
  std::string name;  // as the program spelled it, for run-time error lines
};

struct DiskState {
  OpenFileEntry files[MaxOpenFiles];
  int operations = 0;  // disk operations so far, counted for fault injection
#ifdef KRO_TEST_HOOKS
  int killAtOperation = 0;  // KRO_KILL_AT_OP: raise SIGKILL at this operation (crash tests)
#endif
};
