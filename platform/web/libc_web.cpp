// Calls the platform's POSIX files make that this emscripten's C library declares but does
// not have: getrandom for the temporary files' names (getentropy is there), and fallocate,
// which the browser's in-memory file system cannot do (the journal then claims its room as
// it writes, as on any file system that cannot reserve).
#include <fcntl.h>
#include <sys/random.h>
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
