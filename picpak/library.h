// The library file on disk: opening or creating it, loading and saving the index, reading
// one entry, and removing an entry by building a new library beside the old one.
#pragma once

#include "picpak/picpak.h"

// The changes of stage the library's course allows (see LibraryStage): from Open to any
// other stage and from any other stage back to Open.
constexpr bool StageChangeAllowed(LibraryStage from, LibraryStage to) {
  return (from == LibraryStage::Open) != (to == LibraryStage::Open);
}
// A rebuild is waiting to take the library's place.
constexpr bool RebuildWaiting(LibraryStage stage) {
  return stage == LibraryStage::Rebuilding || stage == LibraryStage::RebuildingWithBackup;
}
// Moves the library to `next`. Any other change than StageChangeAllowed lets through is a
// fault in this program, which then ends at once: a run that went on might put the wrong
// file in place of the library.
void SetLibraryStage(PicpakState& s, LibraryStage next);

// Opens the library (an empty one is created when there is none) and reads its index into
// `found`; a library larger than LibraryLimitBytes is refused with one line, unchanged.
void OpenLibrary(Pc& pc, PicpakState& s);
// The rest of the library into `found`, once, in one read: for the commands that use more
// than one stream (DEL, ADD, SLIDESHOW, TOBMP). A library larger than LibraryLimitBytes
// (or than its size tells) is refused with one line, before anything has changed.
void ReadWholeLibrary(Pc& pc, PicpakState& s);
void LoadIndex(Pc& pc, PicpakState& s);
// Writes the index back. After a removal this is the moment the new library, complete
// with its index, takes the place of the old one and the old one becomes the backup. A
// run that changed nothing writes nothing: the library keeps its bytes and its time.
void SaveIndex(Pc& pc, PicpakState& s);
void ClearIndex(PicpakState& s);
int FindEntry(PicpakState& s, const std::string& key);
int FirstFreeSlot(PicpakState& s);

// One entry decoded from the library as found: `block` holds `length` decoded bytes in a
// buffer of Rlen + 128 bytes; `stream` is the stream's own buffer when the library was not
// read whole.
struct LoadedEntry {
  uint8_t* stream = nullptr;
  uint32_t streamBytes = 0;
  uint8_t* block = nullptr;
  uint32_t blockBytes = 0;
  uint32_t length = 0;
};
void ReadEntry(Pc& pc, PicpakState& s, int slot, LoadedEntry& entry);
void ReleaseEntry(Pc& pc, LoadedEntry& entry);

// Takes the named entry out: the remaining streams are copied back to back into a new
// library (a created file), which then stands in for the library until SaveIndex.
// `roomAfter` is what the command will append to it, so the new file is sized once.
bool RemoveEntry(Pc& pc, PicpakState& s, const std::string& name, uint32_t roomAfter);
// Makes the library the commands write to a full copy of it, created afresh, so that an
// appended stream reaches "resource.002" only together with the index that points at it;
// sized once for the `roomAfter` bytes to be appended.
void CopyLibraryForChange(Pc& pc, PicpakState& s, uint32_t roomAfter);
// For a command that has read all it shows and will wait for a person: lets go of the
// lock, so other runs need not wait on the user. The run changes nothing after that.
void LetGoOfLibrary(Pc& pc, PicpakState& s);
// Drops a waiting rebuild and goes back to the library and index as loaded.
void DiscardRebuild(Pc& pc, PicpakState& s);
// Exit action: clears away a rebuild that never took the library's place.
void InstallRebuildCleanup(Pc& pc, PicpakState& s);
