// The library file on disk.
//
// Changing the library is done so that "resource.002" is at every moment the old library
// or the new one, byte for byte: the new library is built whole as a created file of that
// name (which the disk layer keeps apart until it is closed), the backup (after a removal)
// is put in place first while the old library stays where it is, and only then does the
// new library take the old one's place in a single step.
#include "picpak/library.h"

#include <cstdlib>
#include <cstring>

#include "picpak/codec.h"

namespace {

void CopyBytes(Pc& pc, PicpakState& s, DosFile& from, uint32_t start, uint32_t count, DosFile& to) {
  DosSeek(pc, from, start);
  // Streams longer than the work buffer (a file written by other means) go in pieces.
  while (count > 0) {
    uint32_t piece = count < WorkBufferBytes ? count : WorkBufferBytes;
    DosBlockRead(pc, from, s.WorkBuffer, piece);
    DosBlockWrite(pc, to, s.WorkBuffer, piece);
    count -= piece;
  }
}

// A stream placed before the start of the file cannot be read: the short-read stop.
uint32_t StreamPosition(Pc& pc, const uint8_t* slot) {
  int32_t start = SlotStartOf(slot);
  if (start < 0) RunTimeError(pc, ErrShortRead, LibraryName);
  return uint32_t(start);
}

void CreateEmptyLibrary(Pc& pc, PicpakState& s) {
  DosCreate(pc, LibraryName, s.library);
  SetLibraryStage(s, LibraryStage::Creating);
  DosBlockWrite(pc, s.library, s.index, IndexBytes);
  DosCommit(pc, s.library);
  SetLibraryStage(s, LibraryStage::Open);
  DosClose(pc, s.library);
}

// "resource.bak" := the library as it stood at the start of the run, put in place whole.
void WriteBackup(Pc& pc, PicpakState& s) {
  DosFile copy;
  DosCreateFresh(pc, BackupName, LibraryName, copy);  // a file of its own, as private as the library
  CopyBytes(pc, s, s.original, 0, DosFileSize(pc, s.original), copy);
  DosCommit(pc, copy);
  DosClose(pc, copy);
}

// The new library starts as a created file; the old one stays open as the source.
void BeginRebuild(Pc& pc, PicpakState& s, LibraryStage stage) {
  DosFile rebuilt;
  DosCreate(pc, LibraryName, rebuilt);
  s.original = s.library;
  s.library = rebuilt;
  SetLibraryStage(s, stage);  // from here on the cleanup removes the unfinished file
}

void CleanUpRebuild(Pc& pc, void* context) {
  PicpakState& s = *static_cast<PicpakState*>(context);
  if (s.stage == LibraryStage::Open) return;
  SetLibraryStage(s, LibraryStage::Open);
  DosDiscard(pc, s.library);  // nothing of it reaches the disk
}

}  // namespace

void SetLibraryStage(PicpakState& s, LibraryStage next) {
  if (!StageChangeAllowed(s.stage, next)) std::abort();
  s.stage = next;
}

void ClearIndex(PicpakState& s) { std::memset(s.index, 0, IndexBytes); }

void OpenLibrary(Pc& pc, PicpakState& s) {
  ClearIndex(s);
  // Only a library that is really not there is created: any other failure to open it
  // (a sharing conflict, too many files, a read-only file) must not replace it.
  int error = DosTryOpen(pc, LibraryName, FileAccess::ReadWrite, s.library);
  if (error == ErrFileNotFound) {
    CreateEmptyLibrary(pc, s);
    DosOpen(pc, LibraryName, FileAccess::ReadWrite, s.library);
  } else if (error != DosOk) {
    RunTimeError(pc, error, LibraryName);
  }
  LoadIndex(pc, s);
}

void LoadIndex(Pc& pc, PicpakState& s) {
  DosSeek(pc, s.library, 0);
  DosBlockRead(pc, s.library, s.index, IndexBytes);
  std::memcpy(s.startIndex, s.index, IndexBytes);
}

void SaveIndex(Pc& pc, PicpakState& s) {
  DosSeek(pc, s.library, 0);
  DosBlockWrite(pc, s.library, s.index, IndexBytes);
  if (!RebuildWaiting(s.stage)) return;
  if (s.stage == LibraryStage::RebuildingWithBackup) WriteBackup(pc, s);
  // The old library is let go first, so that nothing can fail once the new one is in place.
  DosClose(pc, s.original);
  DosCommit(pc, s.library);
  SetLibraryStage(s, LibraryStage::Open);
  DosClose(pc, s.library);
}

int FindEntry(PicpakState& s, const std::string& key) { return FindSlot(s.index, key); }
int FirstFreeSlot(PicpakState& s) { return FreeSlot(s.index); }

void ReadEntry(Pc& pc, PicpakState& s, int slot, LoadedEntry& entry) {
  const uint8_t* fields = SlotAt(s.index, slot);
  entry.streamBytes = SlotClenOf(fields);
  entry.blockBytes = uint32_t(SlotRlenOf(fields)) + EntrySlackBytes;
  entry.stream = GetMem(pc, entry.streamBytes);
  entry.block = GetMem(pc, entry.blockBytes);
  DosSeek(pc, s.library, StreamPosition(pc, fields));
  DosBlockRead(pc, s.library, entry.stream, entry.streamBytes);
  entry.length = UnpackRuns(entry.stream, entry.streamBytes, entry.block, entry.blockBytes);
}

void ReleaseEntry(Pc& pc, LoadedEntry& entry) {
  FreeMem(pc, entry.block, entry.blockBytes);
  FreeMem(pc, entry.stream, entry.streamBytes);
  entry = LoadedEntry{};
}

bool RemoveEntry(Pc& pc, PicpakState& s, const std::string& name) {
  int slot = FindEntry(s, name);
  if (slot == NoSlot || RebuildWaiting(s.stage)) return false;  // one removal per run
  // The backup is replaced only when the new library is complete; one that may only be
  // read would refuse that, so the removal stops at once, before anything has changed.
  DosRequireReplaceable(pc, BackupName);
  uint8_t* fields = SlotAt(s.index, slot);
  PutWord(fields + SlotClen, 0);
  SetSlotStart(fields, 0);
  fields[SlotNameLength] = 0;
  LibraryIndex before;
  std::memcpy(before, s.index, IndexBytes);

  BeginRebuild(pc, s, LibraryStage::RebuildingWithBackup);
  ClearIndex(s);
  DosBlockWrite(pc, s.library, s.index, IndexBytes);  // the index comes at the end

  int n = 0;
  for (int j = 1; j <= SlotCount; ++j) {
    const uint8_t* old = SlotAt(before, j);
    if (SlotClenOf(old) == 0) continue;
    ++n;
    uint8_t* moved = SlotAt(s.index, n);
    std::memcpy(moved, old, SlotBytes);
    SetSlotStart(moved, int32_t(DosFileSize(pc, s.library)));
    CopyBytes(pc, s, s.original, StreamPosition(pc, old), SlotClenOf(old), s.library);
  }
  return true;
}

void CopyLibraryForChange(Pc& pc, PicpakState& s) {
  if (RebuildWaiting(s.stage)) return;  // already a new library in the making
  BeginRebuild(pc, s, LibraryStage::Rebuilding);
  CopyBytes(pc, s, s.original, 0, DosFileSize(pc, s.original), s.library);
}

void DiscardRebuild(Pc& pc, PicpakState& s) {
  if (!RebuildWaiting(s.stage)) return;
  DosDiscard(pc, s.library);
  s.library = s.original;
  s.original = DosFile{};
  SetLibraryStage(s, LibraryStage::Open);
  std::memcpy(s.index, s.startIndex, IndexBytes);
}

void InstallRebuildCleanup(Pc& pc, PicpakState& s) { ChainExitAction(pc, ExitAction{CleanUpRebuild, &s}); }
