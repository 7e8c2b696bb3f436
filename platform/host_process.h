// The process's side of a run, one file per host (host_process.cpp for POSIX,
// win32/host_process.cpp for Windows): the standard streams as the run finds and leaves
// them, the command line, and standard input read as keys.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a run changed in its process, put back when it ends (the host's own record).
struct HostRunSaved;

// Takes every standard stream that is closed (so no file the program opens can take its
// place) and makes a reader that went away a failed write rather than the end of the
// process. nullptr when a standard stream cannot be had; else EndHostRun takes it back.
HostRunSaved* StartHostRun();
void EndHostRun(HostRunSaved* saved);

// The command line's arguments after the program name, as UTF-8 (on a host whose own
// command line is not, the process's own arguments are read from it instead of `argv`).
std::vector<std::string> HostArguments(int argc, const char* const* argv);

// True when both streams end up in the same file (a terminal, mostly).
bool SameHostFile(FILE* a, FILE* b);
// True when the stream is a terminal, which echoes typed lines and takes the escape
// sequence that clears it.
bool IsTerminalStream(FILE* stream);

// Reads what standard input has, up to `size` bytes: `wait` waits for at least one. The
// count read; 0 when nothing is there yet (only without `wait`); -1 at its end.
int ReadStandardInput(FILE* in, uint8_t* buffer, int size, bool wait);

// A zeroed block of `size` bytes for the program's heap (nullptr: no memory), released with
// the same size. calloc clears memory the C heap already holds, page by page, so a large
// buffer of which a run uses a part is all made resident; on a host whose system hands out
// zero pages untouched, a large block comes from there and only the pages used cost memory.
uint8_t* HostZeroedBlock(size_t size);
void HostFreeZeroedBlock(uint8_t* block, size_t size);
