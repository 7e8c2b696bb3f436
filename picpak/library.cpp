// The library file on disk.
//
// Changing the library is done so that "resource.002" is at every moment the old library
// or the new one, byte for byte: the new library is built whole as a created file of that
// name (which the disk layer keeps apart until it is closed), the backup (after a removal)
// is put in place first while the old library stays where it is, and only then does the
// new library take the old one's place in a single step.
//
// The index is read when the run starts; a command that uses more than one stream reads the
// rest of the library once, whole, takes every stream from those bytes, and writes a new
// library or backup from them in as few writes as it has parts.
#include "picpak/library.h"

#include <cstdlib>
#include <cstring>

#include "picpak/codec.h"

namespace {

// The `count` bytes of the library as found from `start`; a stream that reaches past its
// end, or lies before its start, cannot be read: the short-read stop, as a read would give.
const uint8_t* FoundBytes(Pc& pc, PicpakState& s, int64_t start, uint32_t count) {
  if (start < 0 || uint64_t(start) + count > s.found.size()) RunTimeError(pc, ErrShortRead, LibraryName);
  return s.found.data() + start;
}

const uint8_t* StreamOf(Pc& pc, PicpakState& s, const uint8_t* slot) {
  return FoundBytes(pc, s, SlotStartOf(slot), SlotClenOf(slot));
}

// Said on the console, as the stops are: a listing on standard output stays a listing.
// The run ends with the stop of a size the machine cannot take, 31.
[[noreturn]] void RefuseLibrary(Pc& pc) {
  ConsoleWriteLine(pc, std::string(LibraryName) + " is larger than a library can be (more than " +
                           std::to_string(LibraryLimitBytes) + " bytes); nothing was changed.");
  Halt(pc, ErrGeneralFailure);
}

// Opening: the size against the cap, then the index into `found`, in one read.
void ReadIndex(Pc& pc, PicpakState& s) {
  const uint64_t size = DosFileSize64(pc, s.library);
  if (size > LibraryLimitBytes) RefuseLibrary(pc);
  s.found.resize(IndexBytes);
  DosBlockRead(pc, s.library, s.found.data(), IndexBytes);  // a shorter library: the stop 100
  // A whole index from a file whose size is less: a size cut short on the way (a file
  // larger than the size can tell), so a library far too large.
  if (size < IndexBytes) RefuseLibrary(pc);
}

// A stream of a library not read whole (EXTRACT, SHOW: one stream each), read on its own.
const uint8_t* ReadOneStream(Pc& pc, PicpakState& s, const uint8_t* slot, LoadedEntry& entry) {
  const int32_t start = SlotStartOf(slot);
  if (start < 0) RunTimeError(pc, ErrShortRead, LibraryName);  // before the file: no read gives it
  entry.streamBytes = SlotClenOf(slot);
  entry.stream = GetMem(pc, entry.streamBytes);
  DosSeek(pc, s.library, uint32_t(start));
  DosBlockRead(pc, s.library, entry.stream, entry.streamBytes);
  return entry.stream;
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
  DosBlockWrite(pc, copy, s.found.data(), uint32_t(s.found.size()));
  DosCommit(pc, copy);
  DosClose(pc, copy);
}

// The new library starts as a created file of `bytes` bytes; the old one stays open.
void BeginRebuild(Pc& pc, PicpakState& s, LibraryStage stage, uint32_t bytes) {
  // A change made without the lock could be lost to another run, or undo its change.
  if (s.unlocked) std::abort();
  DosFile rebuilt;
  DosCreate(pc, LibraryName, rebuilt);
  DosReserve(pc, rebuilt, bytes);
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
  ReadIndex(pc, s);
  LoadIndex(pc, s);
}

void ReadWholeLibrary(Pc& pc, PicpakState& s) {
  if (s.wholeFound) return;
  // One byte more than the size is asked for: a file that gives it is larger than its size
  // tells, as is one whose size is less than the index already read (a size cut short on
  // the way), and it is refused as too large.
  const uint64_t size = DosFileSize64(pc, s.library);
  if (size > LibraryLimitBytes || size < IndexBytes) RefuseLibrary(pc);
  const uint32_t rest = uint32_t(size) - IndexBytes + 1;
  s.found.resize(IndexBytes + rest);
  DosSeek(pc, s.library, IndexBytes);
  const uint32_t got = DosRead(pc, s.library, s.found.data() + IndexBytes, rest);
  if (got == rest) RefuseLibrary(pc);
  s.found.resize(IndexBytes + got);
  s.wholeFound = true;
}

void LoadIndex(Pc& pc, PicpakState& s) { std::memcpy(s.index, FoundBytes(pc, s, 0, IndexBytes), IndexBytes); }

void SaveIndex(Pc& pc, PicpakState& s) {
  if (!RebuildWaiting(s.stage)) {
    // The commands change the index only in a library in the making: the one found is
    // left alone, time and all. A change anywhere else is a fault in this program.
    if (std::memcmp(s.index, s.found.data(), IndexBytes) != 0) std::abort();
    return;
  }
  DosSeek(pc, s.library, 0);
  DosBlockWrite(pc, s.library, s.index, IndexBytes);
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
  if (RebuildWaiting(s.stage)) std::abort();  // the slots then point into the new library
  const uint8_t* fields = SlotAt(s.index, slot);
  const uint8_t* stream = s.wholeFound ? StreamOf(pc, s, fields) : ReadOneStream(pc, s, fields, entry);
  entry.blockBytes = uint32_t(SlotRlenOf(fields)) + EntrySlackBytes;
  entry.block = GetMem(pc, entry.blockBytes);
  entry.length = UnpackRuns(stream, SlotClenOf(fields), entry.block, entry.blockBytes);
}

void ReleaseEntry(Pc& pc, LoadedEntry& entry) {
  FreeMem(pc, entry.block, entry.blockBytes);
  FreeMem(pc, entry.stream, entry.streamBytes);
  entry = LoadedEntry{};
}

bool RemoveEntry(Pc& pc, PicpakState& s, const std::string& name, uint32_t roomAfter) {
  int slot = FindEntry(s, name);
  if (slot == NoSlot || RebuildWaiting(s.stage)) return false;  // one removal per run
  // The backup is replaced only when the new library is complete; one that may only be
  // read would refuse that, so the removal stops at once, before anything has changed.
  DosRequireReplaceable(pc, BackupName);
  ReadWholeLibrary(pc, s);  // the streams left and the backup
  uint8_t* fields = SlotAt(s.index, slot);
  PutWord(fields + SlotClen, 0);
  SetSlotStart(fields, 0);
  fields[SlotNameLength] = 0;
  LibraryIndex before;
  std::memcpy(before, s.index, IndexBytes);

  uint32_t bytes = IndexBytes;
  for (int j = 1; j <= SlotCount; ++j) bytes += SlotClenOf(SlotAt(before, j));
  BeginRebuild(pc, s, LibraryStage::RebuildingWithBackup, bytes + roomAfter);
  ClearIndex(s);
  DosBlockWrite(pc, s.library, s.index, IndexBytes);  // the index comes at the end

  int n = 0;
  uint32_t end = IndexBytes;
  for (int j = 1; j <= SlotCount; ++j) {
    const uint8_t* old = SlotAt(before, j);
    const uint16_t clen = SlotClenOf(old);
    if (clen == 0) continue;
    ++n;
    uint8_t* moved = SlotAt(s.index, n);
    std::memcpy(moved, old, SlotBytes);
    SetSlotStart(moved, int32_t(end));
    DosBlockWrite(pc, s.library, StreamOf(pc, s, old), clen);
    end += clen;
  }
  return true;
}

void CopyLibraryForChange(Pc& pc, PicpakState& s, uint32_t roomAfter) {
  if (RebuildWaiting(s.stage)) return;  // already a new library in the making
  ReadWholeLibrary(pc, s);
  BeginRebuild(pc, s, LibraryStage::Rebuilding, uint32_t(s.found.size()) + roomAfter);
  DosBlockWrite(pc, s.library, s.found.data(), uint32_t(s.found.size()));
}

void DiscardRebuild(Pc& pc, PicpakState& s) {
  if (!RebuildWaiting(s.stage)) return;
  DosDiscard(pc, s.library);
  s.library = s.original;
  s.original = DosFile{};
  SetLibraryStage(s, LibraryStage::Open);
  std::memcpy(s.index, s.found.data(), IndexBytes);
}

void LetGoOfLibrary(Pc& pc, PicpakState& s) {
  if (RebuildWaiting(s.stage)) std::abort();  // a change in the making needs the lock to the end
  s.unlocked = true;
  DosUnlockPlace(pc);
}

void InstallRebuildCleanup(Pc& pc, PicpakState& s) { ChainExitAction(pc, ExitAction{CleanUpRebuild, &s}); }
