// PICPAK's main routine: the order of every run, the command words and the usage text.
#include "picpak/picpak.h"

#include <new>

#include "picpak/codec.h"
#include "picpak/file_utils.h"
#include "picpak/library.h"

namespace {

constexpr const char* Banner = "PICPAK 1.0 - picture library tool for the KRO game's RESOURCE.002";

// One run at a time changes the library: a second one waits, and says so on the console
// (never on standard output, which may be a listing in a pipe) once it has waited a moment.
constexpr int LockPatienceMs = 300;
constexpr const char* WaitingLine = "Waiting for another PICPAK run to finish with resource.002...";

constexpr const char* UsageLines[] = {
    "PICPAK is used to list, add, and extract EGA images from KRO's RESOURCE.002",
    "file.",
    "",
    "Syntax: PICPAK COMMAND [FILENAME]",
    "",
    "Valid commands:",
    "",
    "  LIST               - Lists all files contained in EGA library.",
    "  ADD FILENAME.EXT   - Adds \"filename.ext\" to EGA library.",
    "  DEL FILENAME       - removes \"filename\" (no ext!) from library.",
    "  SHOW FILENAME      - shows \"filename\" to screen.",
    "  EXTRACT FILENAME   - extracts \"filename\" to disk.",
    "",
    "  Examples:",
    "    PICPAK SHOW SPIDER     -  Shows SPIDER to screen.",
    "    PICPAK ADD SPIDER.DAT  -  Adds SPIDER.DAT to library.",
};

void PrintUsage(PicpakState& s) {
  for (const char* line : UsageLines) PrintLine(s, line);
}

}  // namespace

void PrintText(PicpakState& s, const std::string& text) { DosWriteText(*s.pc, s.out, text); }
void PrintLine(PicpakState& s, const std::string& text) { PrintText(s, text + "\r\n"); }

int PicpakMain(Pc& pc, const PicpakHooks& hooks) {
  // The state goes on the program's heap: the exit action may need it after a stop.
  PicpakState& s = *new (GetMem(pc, sizeof(PicpakState))) PicpakState{};
  s.pc = &pc;
  s.pack = hooks.pack != nullptr ? hooks.pack : PackRuns;
  DosCreate(pc, "", s.out);
  s.workBuffer = GetMem(pc, WorkBufferBytes);
  if (!DosLockPlace(pc, LibraryName, LockPatienceMs)) {
    ConsoleWriteLine(pc, WaitingLine);
    DosLockPlace(pc, LibraryName, -1);
  }
  InstallRebuildCleanup(s);
  OpenLibrary(s);
  PrintLine(s, Banner);
  PrintLine(s, "");

  const std::string command = UpperCase(ParamStr(pc, 1));
  const std::string word = ParamStr(pc, 2);
  if (command == "ADD") AddCommand(s, word);
  else if (command == "LIST") ListCommand(s);
  else if (command == "DEL") DelCommand(s, word);
  else if (command == "SHOW") ShowCommand(s, word);
  else if (command == "EXTRACT") ExtractCommand(s, word);
  else if (command == "SLIDESHOW") SlideshowCommand(s);
  else if (command == "TOBMP") ToBmpCommand(s);
  else PrintUsage(s);

  SaveIndex(s);
  return 0;
}

int PicpakRun(Pc& pc) { return PicpakMain(pc, PicpakHooks{}); }
