// Reading a library file: the input is "resource.002"; the program loads the index, lists
// it, and reads and decodes every used slot, each stream on its own (as EXTRACT does,
// without writing files) and again from the library read whole (as SLIDESHOW does), which
// must give the same bytes. Damaged files may stop with a run-time error, never worse.
#include "picpak/library.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int ReadEveryEntry(Pc& pc) {
  PicpakState& s = MakeProgramState<PicpakState>(pc);
  DosCreate(pc, "", s.out);
  s.WorkBuffer = GetMem(pc, WorkBufferBytes);
  OpenLibrary(pc, s);
  ListCommand(pc, s);
  // Each stream read on its own (EXTRACT, SHOW), then all of them from the library read
  // whole (SLIDESHOW, TOBMP): both ways give the same bytes.
  std::vector<uint8_t> alone[SlotCount + 1];
  for (bool whole : {false, true}) {
    if (whole) ReadWholeLibrary(pc, s);
    for (int slot = 1; slot <= SlotCount; ++slot) {
      const uint8_t* fields = SlotAt(s.index, slot);
      if (SlotClenOf(fields) == 0 && SlotNameLengthOf(fields) == 0) continue;
      FindEntry(s, SlotNameOf(fields));
      LoadedEntry entry;
      ReadEntry(pc, s, slot, entry);
      if (entry.length > entry.blockBytes) std::abort();
      std::vector<uint8_t> decoded(entry.block, entry.block + entry.length);
      if (!whole) alone[slot] = decoded;
      if (whole && alone[slot] != decoded) std::abort();
      ReleaseEntry(pc, entry);
    }
  }
  return 0;
}

std::string g_directory;

// The run's directory goes when the fuzzer ends, so no run leaves anything in /tmp.
void RemoveDirectory() {
  for (const char* name : {"resource.002", "resource.$$$"}) std::remove((g_directory + "/" + name).c_str());
  ::rmdir(g_directory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;  // a full library of worst-case tiles is about 1.7 MB; keep runs quick
  if (g_directory.empty()) {
    char pattern[] = "/tmp/fuzz-library-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    g_directory = pattern;
    std::atexit(RemoveDirectory);
  }
  // The program works in the current directory; the fuzzer's own paths may be relative.
  char* previous = ::getcwd(nullptr, 0);
  if (previous == nullptr || ::chdir(g_directory.c_str()) != 0) std::abort();
  FILE* file = std::fopen("resource.002", "wb");
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  FILE* sink = std::fopen("/dev/null", "w");
  PcOptions options;
  options.out = sink;
  options.err = sink;
  const char* argv[] = {"picpak", nullptr};
  RunProgram(options, 1, argv, ReadEveryEntry);
  std::fclose(sink);
  if (::chdir(previous) != 0) std::abort();
  std::free(previous);
  return 0;
}
