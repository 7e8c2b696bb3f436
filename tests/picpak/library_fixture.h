// Fixtures for the PICPAK program tests: tiles, library files built independently of the
// program from their documented layout, and a run helper.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "picpak/codec.h"
#include "picpak/picpak.h"
#include "tests/picpak/picture_bytes.h"
#include "tests/support/scratch.h"

// A standard tile with horizontal runs of varying length, like a real picture.
inline Bytes PictureTile(uint32_t seed) {
  Bytes tile(11138);
  tile[0] = 180;
  tile[2] = 120;
  FillPictureLike(tile.data() + 4, tile.size() - 4, seed);
  return tile;
}

// The fields the index entry has in the file (Clen is the length of `stream`).
struct FixtureSlot {
  std::string Name;  // empty: a free slot (19 zero bytes)
  Bytes stream;      // used as Clen bytes
  uint16_t Rlen = 11138;
  uint16_t Chk = 0;
  int32_t Start = Placed;

  static constexpr int32_t Placed = INT32_MIN;  // back to back after the index
};

inline void PutLe(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A library file: slot k of the list is slot k + 1 of the index.
inline Bytes LibraryFile(const std::vector<FixtureSlot>& slots) {
  Bytes file(2850, 0);
  for (size_t k = 0; k < slots.size(); ++k) {
    const FixtureSlot& s = slots[k];
    if (s.Name.empty() && s.stream.empty()) continue;
    size_t at = 19 * k;
    file[at] = uint8_t(s.Name.size());
    for (size_t i = 0; i < s.Name.size(); ++i) file[at + 1 + i] = uint8_t(s.Name[i]);
    uint32_t start = s.Start != FixtureSlot::Placed ? uint32_t(s.Start) : uint32_t(file.size());
    PutLe(file, at + 9, start, 4);
    PutLe(file, at + 13, uint32_t(s.stream.size()), 2);
    PutLe(file, at + 15, s.Rlen, 2);
    PutLe(file, at + 17, s.Chk, 2);
    if (s.Start == FixtureSlot::Placed) file.insert(file.end(), s.stream.begin(), s.stream.end());
  }
  return file;
}

inline Bytes Packed(const Bytes& raw) {
  Bytes out(PackedCapacity(uint32_t(raw.size())));
  out.resize(PackRuns(raw.data(), uint32_t(raw.size()), out.data()));
  return out;
}

inline uint16_t Sum16(const Bytes& raw) {
  uint32_t sum = 0;
  for (uint8_t b : raw) sum += b;
  return uint16_t(sum);
}

// A slot as ADD stores the given picture.
inline FixtureSlot Stored(const std::string& name, const Bytes& picture) {
  return FixtureSlot{name, Packed(picture), uint16_t(picture.size()), Sum16(picture)};
}

inline ProgramRun Picpak(const std::vector<std::string>& words, PcOptions options = {}) {
  std::vector<std::string> argv = {"picpak"};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunCaptured(PicpakRun, argv, options);
}

constexpr const char* BannerLines = "PICPAK 1.0 - picture library tool for the KRO game's RESOURCE.002\r\n\r\n";
