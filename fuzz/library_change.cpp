// The commands that change the library: DEL, ADD replacing an entry and ADD of a new one,
// on the input as "resource.002", with the rebuild, the backup and the new library put in
// place; a chosen disk operation may fail. A run that fails leaves the library as it was
// and nothing half-made beside it; one that removes an entry leaves the others' streams
// back to back, byte for byte, and the old library as the backup.
//
// Input: command byte, slot byte (whose name the command takes), fault byte, tile byte,
// then the library.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "fuzz/whole_run.h"
#include "picpak/codec.h"
#include "picpak/file_utils.h"
#include "picpak/picpak.h"

namespace {

constexpr size_t HeadBytes = 4;
// A library of 150 standard tiles packs to well under this; longer inputs only slow runs.
constexpr size_t MaxLibraryBytes = 600000;
constexpr int FaultRange = 48;  // beyond the disk operations of one change
constexpr uint32_t TileBytes = 11138;
const std::vector<uint8_t> OldBackup = {'o', 'l', 'd'};

using Bytes = std::vector<uint8_t>;

bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A standard tile with some structure, so that its stream has runs and literals.
Bytes MakeTile(uint8_t seed) {
  Bytes tile(TileBytes);
  tile[0] = 180, tile[1] = 0, tile[2] = 120, tile[3] = 0;
  for (uint32_t i = 4; i < TileBytes; ++i) tile[i] = uint8_t(((i / 97) * seed) ^ (i % 23 < 11 ? 0 : seed));
  return tile;
}

struct Entry {
  std::string name;
  Bytes stream;
};

// The used slots in order, their streams cut from the file; false when one lies outside.
bool Entries(const Bytes& library, std::vector<Entry>& entries) {
  for (int slot = 1; slot <= SlotCount; ++slot) {
    const uint8_t* fields = SlotAt(library.data(), slot);
    uint32_t clen = SlotClenOf(fields);
    if (clen == 0) continue;
    int64_t start = SlotStartOf(fields);
    if (start < 0 || uint64_t(start) + clen > library.size()) return false;
    entries.push_back({SlotNameOf(fields), Bytes(library.begin() + start, library.begin() + start + clen)});
  }
  return true;
}

// The word the program gets for `text` on its command line: the argument ends at a zero
// byte, and words end at every byte up to 32.
std::string FirstWord(const std::string& name) {
  const std::string text = name.substr(0, name.find('\0'));
  size_t from = 0;
  while (from < text.size() && uint8_t(text[from]) <= 32) ++from;
  size_t to = from;
  while (to < text.size() && uint8_t(text[to]) > 32) ++to;
  return text.substr(from, to - from);
}

int RunPicpak(const char* const* argv, int fault) { return fuzzrun::RunQuietly(PicpakRun, 3, argv, fault); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeadBytes + IndexBytes || size - HeadBytes > MaxLibraryBytes) return 0;
  const int command = data[0] % 3;  // 0 DEL, 1 ADD replacing, 2 ADD new
  const int slot = 1 + data[1] % SlotCount;
  const int fault = data[2] % FaultRange;
  const Bytes library(data + HeadBytes, data + size);
  std::string name = SlotNameOf(SlotAt(library.data(), slot));

  const std::string previous = fuzzdir::Enter("library-change");
  fuzzdir::WriteFile("resource.002", library.data(), library.size());
  fuzzdir::WriteFile("resource.bak", OldBackup.data(), OldBackup.size());
  std::string word = name, pictureFile;
  if (command != 0) {
    if (command == 2 || !PlainName(name)) name = "NEWONE";
    pictureFile = name + ".DAT";
    const Bytes tile = MakeTile(data[3]);
    fuzzdir::WriteFile(pictureFile, tile.data(), tile.size());
    word = pictureFile;
  }

  const char* argv[] = {"picpak", command == 0 ? "DEL" : "ADD", word.c_str(), nullptr};
  const int exitCode = RunPicpak(argv, fault);

  const Bytes after = fuzzdir::ReadFile("resource.002");
  const Bytes backup = fuzzdir::ReadFile("resource.bak");
  fuzzdir::ExpectOnly({"resource.002", "resource.bak", pictureFile});
  std::vector<Entry> before, now;
  const bool readable = Entries(library, before);
  const std::string typed = FirstWord(name);
  const int removed = typed.empty() ? NoSlot : FindSlot(library.data(), BaseName(UpperCase(typed)));
  if (exitCode != 0) {
    // Nothing can fail once the new library is in place.
    fuzzrun::Check(after == library, "a failed run changed the library");
    fuzzrun::Check(backup == OldBackup || backup == library, "a failed run left a backup that is not the old library");
  } else if (after != library && removed != NoSlot && readable) {
    // The entry went out: the others follow one another from the index's end, unchanged.
    fuzzrun::Check(backup == library, "the backup is not the library as it was");
    fuzzrun::Check(Entries(after, now), "a stream of the new library lies outside it");
    uint32_t at = IndexBytes;
    size_t k = 0, b = 0;
    for (int j = 1; j <= SlotCount; ++j) {
      const uint8_t* fields = SlotAt(library.data(), j);
      if (SlotClenOf(fields) == 0) continue;
      if (j != removed) {
        fuzzrun::Check(k < now.size() && now[k].stream == before[b].stream, "a stream changed");
        fuzzrun::Check(SlotStartOf(SlotAt(after.data(), int(k + 1))) == int32_t(at),
                       "the streams are not back to back");
        at += SlotClenOf(fields);
        ++k;
      }
      ++b;
    }
  }
  fuzzdir::Leave(previous);
  return 0;
}
