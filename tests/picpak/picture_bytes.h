// Picture-like bytes for tests and benchmarks: horizontal runs of 1 to 40 equal bytes, as
// the plane rows of a real picture give them. The same seed always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

inline void FillPictureLike(uint8_t* bytes, size_t count, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  uint8_t value = 0;
  uint32_t left = 0;
  for (size_t i = 0; i < count; ++i) {
    if (left == 0) {
      state = state * 1103515245u + 12345u;
      value = uint8_t(state >> 16);
      left = 1 + (state >> 8) % 40;
    }
    bytes[i] = value;
    --left;
  }
}
