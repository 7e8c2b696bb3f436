// UnpackRuns on any stream into a destination of any size (taken from the first two
// bytes): it must never read past the stream or write past the destination. Streams that
// decode are packed again and must round-trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "picpak/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65537) return 0;
  uint32_t capacity = uint32_t(data[0] | data[1] << 8);
  const uint32_t m = uint32_t(size - 2);
  // Exact-size copies, so the sanitizer sees any access beyond them.
  std::unique_ptr<uint8_t[]> stream(new uint8_t[m]);
  std::memcpy(stream.get(), data + 2, m);
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
  uint32_t n = UnpackRuns(stream.get(), m, out.get(), capacity);
  if (n > capacity) std::abort();
  if (n == 0) return 0;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[PackedCapacity(n)]);
  uint32_t clen = PackRuns(out.get(), n, packed.get());
  std::unique_ptr<uint8_t[]> again(new uint8_t[n]);
  if (UnpackRuns(packed.get(), clen, again.get(), n) != n || std::memcmp(again.get(), out.get(), n) != 0) std::abort();
  return 0;
}
