// PICPAK's main routine: the order of every run, the command words and the usage text.
#include "picpak/picpak.h"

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

void PrintUsage(Pc& pc, PicpakState& s) {
  for (const char* line : UsageLines) PrintLine(pc, s, line);
}

}  // namespace

void PrintText(Pc& pc, PicpakState& s, const std::string& text) { DosWriteText(pc, s.out, text); }
void PrintLine(Pc& pc, PicpakState& s, const std::string& text) { PrintText(pc, s, text + "\r\n"); }

int PicpakMain(Pc& pc, const PicpakHooks& hooks) {
  // The state outlives the body: the exit action may need it after a stop.
  PicpakState& s = MakeProgramState<PicpakState>(pc);
  s.pack = hooks.pack != nullptr ? hooks.pack : PackRuns;
  DosCreate(pc, "", s.out);
  s.WorkBuffer = GetMem(pc, WorkBufferBytes);
  if (!DosLockPlace(pc, LibraryName, LockPatienceMs)) {
    ConsoleWriteLine(pc, WaitingLine);
    DosLockPlace(pc, LibraryName, -1);
  }
  InstallRebuildCleanup(pc, s);
  OpenLibrary(pc, s);
  PrintLine(pc, s, Banner);
  PrintLine(pc, s, "");

  const std::string command = UpperCase(ParamStr(pc, 1));
  const std::string word = ParamStr(pc, 2);
  if (command == "ADD") AddCommand(pc, s, word);
  else if (command == "LIST") ListCommand(pc, s);
  else if (command == "DEL") DelCommand(pc, s, word);
  else if (command == "SHOW") ShowCommand(pc, s, word);
  else if (command == "EXTRACT") ExtractCommand(pc, s, word);
  else if (command == "SLIDESHOW") SlideshowCommand(pc, s);
  else if (command == "TOBMP") ToBmpCommand(pc, s);
  else PrintUsage(pc, s);

  SaveIndex(pc, s);
  return 0;
}

int PicpakRun(Pc& pc) { return PicpakMain(pc, PicpakHooks{}); }
