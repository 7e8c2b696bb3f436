// ADD, DEL and EXTRACT: the commands that change the library or take a picture out of it.
#include <cstring>

#include "common/image_block.h"
#include "picpak/bitmap.h"
#include "picpak/codec.h"
#include "picpak/file_utils.h"
#include "picpak/library.h"

namespace {

constexpr const char* Bells = "\a\a";  // follow ADD's refusals, with no line end

// Packs the picture into `packed`, decodes that into `check` and tells whether both the
// length and every byte came back.
bool PackAndProve(Pc& pc, PicpakState& s, const uint8_t* picture, uint8_t* packed, uint8_t* check, uint32_t& clen) {
  clen = s.pack(picture, TileBlockLength, packed);
  bool sound = true;
  uint32_t vlen = UnpackRuns(packed, clen, check, PackBufferBytes);
  if (vlen != TileBlockLength) {
    PrintLine(pc, s, "Size mismatch");
    sound = false;
  }
  if (std::memcmp(check, picture, TileBlockLength) != 0) {
    PrintLine(pc, s, "Data mismatch");
    sound = false;
  }
  return sound;
}

// Steps 7 to 14 of ADD, once the picture file is open and the old entry is out.
void StorePicture(Pc& pc, PicpakState& s, DosFile& picture, const std::string& name) {
  int slot = FirstFreeSlot(s);
  if (slot == NoSlot) {
    PrintLine(pc, s, "No available index.");
    DosClose(pc, picture);
    return;
  }
  DosBlockRead(pc, picture, s.WorkBuffer, TileBlockLength);
  DosClose(pc, picture);
  uint16_t checksum = PictureChecksum(s.WorkBuffer, TileBlockLength);
  uint8_t* packed = GetMem(pc, PackBufferBytes);
  uint8_t* check = GetMem(pc, PackBufferBytes);
  uint32_t clen = 0;
  if (PackAndProve(pc, s, s.WorkBuffer, packed, check, clen)) {
    CopyLibraryForChange(pc, s, clen);
    const uint32_t start = uint32_t(DosFileSize(pc, s.library));
    FillSlot(SlotAt(s.index, slot), name, int32_t(start), uint16_t(clen), uint16_t(TileBlockLength), checksum);
    DosSeek(pc, s.library, start);
    DosBlockWrite(pc, s.library, packed, clen);
  } else {
    // A stream that does not decode to the picture is not stored, and a replaced entry
    // stays where it was.
    DiscardRebuild(pc, s);
  }
  FreeMem(pc, check, PackBufferBytes);
  FreeMem(pc, packed, PackBufferBytes);
}

}  // namespace

void AddCommand(Pc& pc, PicpakState& s, const std::string& word) {
  if (word.empty()) return;
  const std::string path = UpperCase(word);
  DosFile picture;
  // The picture is only read, so a read-only file can be added.
  if (DosTryOpen(pc, path, FileAccess::Read, picture) != DosOk) {
    PrintLine(pc, s, "File " + ShownName(path) + " not found.");
    PrintText(pc, s, Bells);
    return;
  }
  if (DosFileSize64(pc, picture) != TileBlockLength) {
    PrintLine(pc, s, "File is bad size.");
    PrintText(pc, s, Bells);
    DosClose(pc, picture);
    return;
  }
  const std::string name = BaseName(path);
  if (name.empty()) {
    // An empty name marks a free slot; such a file cannot be stored.
    PrintLine(pc, s, "File " + ShownName(path) + " has no name to store it under.");
    PrintText(pc, s, Bells);
    DosClose(pc, picture);
    return;
  }
  // A library too large to change is refused before a line says what would be done.
  ReadWholeLibrary(pc, s);
  // The rebuild leaves room for the stream to come, the longest a tile can give.
  const bool replacing = RemoveEntry(pc, s, name, PackedCapacity(TileBlockLength));
  PrintLine(pc, s, (replacing ? "Replacing " : "Adding ") + ShownName(name));
  StorePicture(pc, s, picture, name);
}

void DelCommand(Pc& pc, PicpakState& s, const std::string& word) {
  if (word.empty()) return;
  const std::string name = BaseName(UpperCase(word));
  if (RemoveEntry(pc, s, name, 0)) PrintLine(pc, s, ShownName(name) + " deleted.");
}

void ExtractCommand(Pc& pc, PicpakState& s, const std::string& word) {
  const std::string key = UpperCase(word);
  int slot = FindEntry(s, key);
  if (slot == NoSlot) return;
  // The name comes from the file: it must not choose where the picture goes.
  if (!SafeFileName(key)) {
    PrintLine(pc, s, UnsafeNameLine(slot, "nothing extracted"));
    return;
  }
  LoadedEntry entry;
  ReadEntry(pc, s, slot, entry);
  const std::string fileName = key + ".OUT";
  DosFile out;
  DosCreate(pc, fileName, out);  // written whole: an old file of that name stays until then
  DosBlockWrite(pc, out, entry.block, entry.length);
  DosClose(pc, out);
  ReleaseEntry(pc, entry);
  PrintLine(pc, s, "Extracted to " + ShownName(fileName));
}
