// Calls the platform's POSIX files make that this emscripten's C library declares but does
// not have: getrandom for the temporary files' names (getentropy is there); fallocate,
// which the browser's in-memory file system cannot do (the journal then claims its room as
// it writes, as on any file system that cannot reserve); and the extended attributes, which
// it does not keep (as a file system without user attributes answers).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

constexpr size_t EntropyMax = 256;  // getentropy's limit for one call

}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  if (length > EntropyMax) length = EntropyMax;
  if (::getentropy(buffer, length) != 0) return -1;
  return ssize_t(length);
}

extern "C" int fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

extern "C" ssize_t getxattr(const char*, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

extern "C" ssize_t fgetxattr(int, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int setxattr(const char*, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int fsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int removexattr(const char*, const char*) {
  errno = ENOTSUP;
  return -1;
}

extern "C" int fremovexattr(int, const char*) {
  errno = ENOTSUP;
  return -1;
}
