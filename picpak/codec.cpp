// The run-length codec: one pass over the input, a byte at a time.
#include "picpak/codec.h"

#include <cstring>

namespace {

constexpr uint8_t RunBase = 128;  // a run of r bytes is written as 128 + r

// The encoder's working state, private to one call.
struct Packer {
  uint8_t* out;
  uint32_t written = 0;
  bool runMode = false;
  uint8_t pending[PackGroupLimit];  // the literal group being gathered
  uint32_t pendingCount = 0;
  uint8_t runByte = 0;
  uint32_t runLength = 0;
};

// Writes the current group (an empty literal group too) and goes back to literal mode.
void EmitGroup(Packer& p) {
  if (p.runMode) {
    p.out[p.written++] = uint8_t(RunBase + p.runLength);
    p.out[p.written++] = p.runByte;
  } else {
    p.out[p.written++] = uint8_t(p.pendingCount);
    std::memcpy(p.out + p.written, p.pending, p.pendingCount);
    p.written += p.pendingCount;
  }
  p.runMode = false;
  p.pendingCount = 0;
}

bool GroupFull(const Packer& p) { return p.runMode ? p.runLength == PackGroupLimit : p.pendingCount == PackGroupLimit; }

}  // namespace

uint32_t PackRuns(const uint8_t* source, uint32_t n, uint8_t* destination) {
  if (n == 0) return 0;
  Packer p;
  p.out = destination;
  constexpr int None = -1;  // the previous byte after a cut: equals no byte
  int prev = source[0];
  if (n >= 2 && source[1] == source[0]) {
    // A run at the very start needs only two equal bytes.
    p.runMode = true;
    p.runByte = source[0];
    p.runLength = 1;
  } else {
    p.pending[p.pendingCount++] = source[0];
  }
  for (uint32_t i = 1; i < n; ++i) {
    const uint8_t c = source[i];
    // Away from the start a run begins only where three equal bytes follow one another.
    if (c == prev && !p.runMode && (i + 1 == n || source[i + 1] != c)) prev = None;
    if (GroupFull(p)) {
      EmitGroup(p);
      prev = None;
    }
    if (c != prev) {
      if (p.runMode) EmitGroup(p);
      p.pending[p.pendingCount++] = c;
    } else {
      if (!p.runMode) {
        // The previous byte opens the run: it leaves the literal group, which is written
        // even when that leaves it empty.
        --p.pendingCount;
        EmitGroup(p);
        p.runMode = true;
        p.runByte = c;
        p.runLength = 1;
      }
      ++p.runLength;
    }
    prev = c;
  }
  EmitGroup(p);
  return p.written;
}

uint32_t UnpackRuns(const uint8_t* stream, uint32_t m, uint8_t* destination, uint32_t capacity) {
  uint32_t at = 0;
  uint32_t written = 0;
  while (at < m && written < capacity) {
    const uint8_t c = stream[at++];
    if (c <= RunBase) {
      uint32_t count = c;
      if (count > m - at) count = m - at;
      if (count > capacity - written) count = capacity - written;
      std::memcpy(destination + written, stream + at, count);
      at += c;  // past the group even when it was cut short: the loop then ends
      written += count;
    } else {
      if (at >= m) break;  // a run without its byte
      const uint8_t value = stream[at++];
      uint32_t count = uint32_t(c - RunBase);
      if (count > capacity - written) count = capacity - written;
      std::memset(destination + written, value, count);
      written += count;
    }
  }
  return written;
}
