// The few POSIX calls the tests of the tree use for their fixtures, in Windows terms, so the
// same test files build for Windows unchanged. Included before everything in the Windows
// test binaries (tests.cmake); never in the programs.
#pragma once

#include <direct.h>
#include <stdlib.h>
#include <sys/stat.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && ::getenv(name) != nullptr) return 0;
  return ::_putenv_s(name, value);
}
inline int unsetenv(const char* name) { return ::_putenv_s(name, ""); }
// Windows has no permission bits to give a directory.
inline int mkdir(const char* path, unsigned) { return ::_mkdir(path); }
