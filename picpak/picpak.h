// PICPAK, the library tool: its state for one run and the main routine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"
#include "picpak/library_format.h"

// File names, spelled as the program spells them (the disk layer ignores case).
constexpr const char* LibraryName = "resource.002";
constexpr const char* BackupName = "resource.bak";

// Buffers.
constexpr uint32_t WorkBufferBytes = 32768;  // ADD's picture file
constexpr uint32_t PackBufferBytes = 64000;  // ADD's packed stream and its check decoding
constexpr uint32_t EntrySlackBytes = 128;    // an entry decodes into Rlen + 128 bytes

// A command that uses more than one stream reads the library whole. Its index addresses
// 150 streams of at most 65535 bytes, so a library PICPAK writes is at most 2850 + 150 x
// 65535 = 9833100 bytes (one of standard tiles at most 2850 + 150 x 11226). The cap leaves
// room for the gaps of a library written by other means, and is the most the disk layer
// writes whole (16 MiB) less room for the one stream ADD appends, so every change of a
// library taken can be written. A larger library is refused before anything is changed.
constexpr uint32_t LibraryLimitBytes = (16u << 20) - 65536u;

using PackFunction = uint32_t (*)(const uint8_t* source, uint32_t n, uint8_t* destination);

struct PicpakHooks {
  PackFunction pack = nullptr;  // null: PackRuns (tests put in a faulty encoder)
};

// Where the library stands in the course of a run. The library is changed only as a new
// file built whole beside the old one (the disk layer keeps a created file apart until it
// is closed), so every stage but Open has a file in the making that a stop must drop.
//   Open -> Creating -> Open                  no library yet: an empty one is written
//   Open -> Rebuilding -> Open                ADD: a full copy takes the appended stream
//   Open -> RebuildingWithBackup -> Open      DEL, or ADD over an old entry: the streams
//                                             left, and the old library becomes the backup
// A rebuild goes back to Open when SaveIndex puts it in place, when DiscardRebuild drops
// it, or when the exit action clears it away after a stop.
enum class LibraryStage : uint8_t {
  Open,                  // `library` is the library as found (or not yet opened): nothing to drop
  Creating,              // `library` is a new empty library, not yet in place
  Rebuilding,            // `library` is the new library, `original` the old one
  RebuildingWithBackup,  // as Rebuilding; the old library becomes "resource.bak" first
};

// Everything one run keeps. Made by MakeProgramState, so the exit action that clears away
// an unfinished rebuild can still reach it after a stop.
struct PicpakState {
  PackFunction pack;
  DosFile out;  // standard output: all text
  uint8_t* WorkBuffer;
  LibraryIndex index;  // the index as the commands change it
  // "resource.002" as it was found: its index, read when the run starts, and once a command
  // needs more than one stream all of it, read once (ReadWholeLibrary). Every stream is
  // then taken from here, so a run sees one library from start to end, also after it has
  // let go of the lock. Sized by the file (at most LibraryLimitBytes), which the machine's
  // heap for the program's buffers could not hold.
  std::vector<uint8_t> found;
  bool wholeFound;       // `found` holds the whole library, not only its index
  DosFile library;       // the library the commands read and write
  LibraryStage stage;    // what `library` is; changed only by SetLibraryStage
  DosFile original;      // "resource.002" as it was, while a rebuild waits
  bool unlocked;         // the lock on the library is let go: no change may follow
  uint8_t* driverImage;  // the display driver's image, kept to the end of the program
};

int PicpakRun(Pc& pc);
int PicpakMain(Pc& pc, const PicpakHooks& hooks);

// Text on standard output; lines end with CR LF.
void PrintLine(Pc& pc, PicpakState& s, const std::string& text);
void PrintText(Pc& pc, PicpakState& s, const std::string& text);

// Commands.
void ListCommand(Pc& pc, PicpakState& s);
void AddCommand(Pc& pc, PicpakState& s, const std::string& word);
void DelCommand(Pc& pc, PicpakState& s, const std::string& word);
void ExtractCommand(Pc& pc, PicpakState& s, const std::string& word);
void ShowCommand(Pc& pc, PicpakState& s, const std::string& word);
void SlideshowCommand(Pc& pc, PicpakState& s);
void ToBmpCommand(Pc& pc, PicpakState& s);
