// Program start and end: the standard descriptors, command-line words, the stop from any
// depth, exit actions, the checked end of the standard streams, heap.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/host_errors.h"
#include "platform/host_process.h"
#include "platform/pc.h"
#include "platform/window_backend.h"

namespace {

constexpr uint8_t WordSeparatorMax = 32;  // bytes up to blank end a command-line word
constexpr size_t WordLimit = 255;         // a word is a text value: at most 255 bytes kept
constexpr int SignalExitBase = 128;       // a shell's exit code for a command ended by signal N is 128 + N

// The command tail as the target system sees it: the words joined by blanks, split again
// at every byte <= 32, so an argument holding a tab gives two words and "" gives none.
// A longer word keeps its first 255 bytes.
void SplitCommandLine(Pc& pc, const std::vector<std::string>& arguments) {
  std::string current;
  for (const std::string& argument : arguments) {
    for (const char* p = argument.c_str();; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == 0 || c <= WordSeparatorMax) {
        if (!current.empty()) pc.runtime.words.push_back(current);
        current.clear();
        if (c == 0) break;
      } else if (current.size() < WordLimit) {
        current.push_back(char(c));
      }
    }
  }
}

const char* ErrorDescription(int code) {
  switch (code) {
    case ErrFileNotFound: return "file not found";
    case ErrPathNotFound: return "path not found";
    case ErrTooManyOpenFiles: return "too many open files";
    case ErrAccessDenied: return "file access denied";
    case ErrInvalidHandle: return "invalid file handle";
    case ErrInvalidDrive: return "invalid drive number";
    case ErrNotSameDevice: return "cannot rename across drives";
    case ErrWriteFault: return "disk write fault";
    case ErrReadFault: return "disk read fault";
    case ErrGeneralFailure: return "general failure";
    case ErrShortRead: return "disk read error";
    case ErrShortWrite: return "disk write error";
    case ErrFileNotOpen: return "file not open";
    case ErrHeapOverflow: return "heap overflow error";
    default: return "I/O error";
  }
}

// A stop while the program ends (in an exit action, a last close, the last flush) gives
// the exit code unless an earlier stop already did: the first failure is the cause.
void KeepFirstStop(int& exitCode, const ProgramStop& stop) {
  if (exitCode == 0) exitCode = stop.exitCode;
}

void RunExitActions(Pc& pc, int& exitCode) {
  // Each action runs once; it may hand on to the one it replaced by putting it back.
  while (pc.runtime.exitAction.run != nullptr) {
    ExitAction action = pc.runtime.exitAction;
    pc.runtime.exitAction = ExitAction{};
    try {
      action.run(pc, action.context);
    } catch (const ProgramStop& stop) {
      // A stop inside an exit action ends that action; the chain goes on.
      KeepFirstStop(exitCode, stop);
    }
  }
}

// What ChainExitAction installs: the older action goes back first, so a stop in the
// newer one cannot keep it from running.
void RunExitLink(Pc& pc, void* context) {
  const ExitLink& link = *static_cast<ExitLink*>(context);
  SetExitAction(pc, link.older);
  link.action.run(pc, link.action.context);
}

void ReleaseProgramState(Pc& pc) {
  ProgramState& kept = pc.runtime.programState;
  if (kept.state != nullptr) kept.release(kept.state);
  kept = ProgramState{};
}

void CloseEverything(Pc& pc, int& exitCode) {
  for (OpenFileEntry& entry : pc.disk.files) {
    if (entry.kind == FileKind::Host && entry.fd >= 0) {
      DosFile file{int(&entry - pc.disk.files)};
      try {
        DosClose(pc, file);
      } catch (const ProgramStop& stop) {
        KeepFirstStop(exitCode, stop);
      }
    }
  }
  for (HeapBlock& block : pc.runtime.heap) {
    if (block.data != nullptr) HostFreeZeroedBlock(block.data, size_t(block.size) + 1);
    block = HeapBlock{};
  }
}

// Flushes one stream; a failure marks it failed, so it is reported once.
bool FlushFailed(FILE* stream, bool& failed) {
  if (failed) return false;
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return false;
  failed = true;
  return true;
}

// The last flush, after everything else: its failure is the stop 101 too.
void FlushAtEnd(Pc& pc, int& exitCode) {
  try {
    FlushStandardStreams(pc);
  } catch (const ProgramStop& stop) {
    KeepFirstStop(exitCode, stop);
  }
}

// The machine is made on zeroed storage and not cleared again: its screen's pixels are
// the zeros the system hands out (ScreenState), and their pages are only mapped once drawn
// on, so a run that never draws pays nothing for a screen.
struct FreeMachine {
  void operator()(Pc* pc) const {
    pc->~Pc();
    FreeZeroedStorage(pc, sizeof(Pc));
  }
};

std::unique_ptr<Pc, FreeMachine> MakeMachine() {
  return std::unique_ptr<Pc, FreeMachine>(new (ZeroedStorage(sizeof(Pc))) Pc);
}

}  // namespace

int RunProgram(const PcOptions& options, int argc, const char* const* argv, ProgramBody body) {
  HandRunToWindowEdition(options, argc, argv);
  HostRunSaved* host = StartHostRun();
  if (host == nullptr) return ErrTooManyOpenFiles;
  auto pc = MakeMachine();
  pc->options = options;
  pc->runtime.heapFree = options.heapBytes;
#ifdef KRO_TEST_HOOKS
  if (const char* kill = std::getenv("KRO_KILL_AT_OP")) pc->disk.killAtOperation = std::atoi(kill);
#endif
  SplitCommandLine(*pc, HostArguments(argc, argv));
  int exitCode = 0;
  try {
    StartDevices(*pc);
    exitCode = body(*pc);
    // What the program wrote must have gone out before the exit actions change any file.
    FlushStandardStreams(*pc);
  } catch (const ProgramStop& stop) {
    exitCode = stop.exitCode;
  }
  RunExitActions(*pc, exitCode);
  ReleaseProgramState(*pc);
  try {
    StopDevices(*pc);
  } catch (const ProgramStop& stop) {
    KeepFirstStop(exitCode, stop);
  }
  CloseEverything(*pc, exitCode);
  FlushAtEnd(*pc, exitCode);
  // Last, once every file is in place: a close signal from here on ends the process at
  // once. A run it ended says so as a shell does for a command ended by a signal.
  const int closeSignal = EndCloseSignals(*pc);
  if (exitCode == 0 && closeSignal != 0) exitCode = SignalExitBase + closeSignal;
  EndHostRun(host);
  return exitCode;
}

int ParamCount(Pc& pc) { return int(pc.runtime.words.size()); }

std::string ParamStr(Pc& pc, int index) {
  if (index < 1 || index > ParamCount(pc)) return "";
  return pc.runtime.words[size_t(index - 1)];
}

void Halt(Pc&, int exitCode) { throw ProgramStop{exitCode}; }

std::string DosErrorText(int code) { return ErrorDescription(code); }

void RunTimeError(Pc& pc, int code, const std::string& fileName) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + ErrorDescription(code);
  if (!fileName.empty()) line += " (" + fileName + ")";
  WriteErrorLine(pc, line);
  Halt(pc, code);
}

// ---------------------------------------------------------------- standard streams

void FlushStandardStreams(Pc& pc) {
  StandardStreams& s = pc.runtime.streams;
  bool outFailed = FlushFailed(pc.options.out, s.outFailed);
  bool errFailed = FlushFailed(pc.options.err, s.errFailed);
  if (outFailed || errFailed) RunTimeError(pc, ErrShortWrite, "");
}

namespace {

// A checked write of one standard stream: a lost write is the stop 101, reported once (the
// rest is lost with it); `lineOpen` keeps whether the stream's last line is unfinished.
void WriteChecked(Pc& pc, FILE* stream, bool& failed, bool& lineOpen, const void* bytes, uint32_t count, bool flush) {
  if (failed || count == 0) return;
  if (std::fwrite(bytes, 1, count, stream) != count || (flush && std::fflush(stream) != 0) || std::ferror(stream)) {
    failed = true;
    RunTimeError(pc, ErrShortWrite, "");
  }
  lineOpen = static_cast<const uint8_t*>(bytes)[count - 1] != '\n';
}

}  // namespace

void WriteStandardOutput(Pc& pc, const void* bytes, uint32_t count) {
  StandardStreams& s = pc.runtime.streams;
  WriteChecked(pc, pc.options.out, s.outFailed, s.outLineOpen, bytes, count, false);
}

void WriteConsoleStream(Pc& pc, const std::string& text) {
  StandardStreams& s = pc.runtime.streams;
  WriteChecked(pc, pc.options.err, s.errFailed, s.errLineOpen, text.data(), uint32_t(text.size()), true);
}

void WriteErrorLine(Pc& pc, const std::string& line) {
  StandardStreams& s = pc.runtime.streams;
  FlushFailed(pc.options.out, s.outFailed);  // its failure cannot be reported any more than this line
  // Both streams in one file (a terminal): an open line of standard output is the console's.
  const bool outLineShown = s.outLineOpen && SameHostFile(pc.options.out, pc.options.err);
  const bool lineOpen = s.errLineOpen || outLineShown;
  const std::string text = (lineOpen ? "\n" : "") + line + "\n";
  if (!s.errFailed) {
    std::fwrite(text.data(), 1, text.size(), pc.options.err);
    FlushFailed(pc.options.err, s.errFailed);
  }
  s.errLineOpen = false;
  if (outLineShown) s.outLineOpen = false;
}

void EndConsoleLine(Pc& pc) {
  StandardStreams& s = pc.runtime.streams;
  if (!s.errLineOpen || s.errFailed) return;
  std::fputc('\n', pc.options.err);
  FlushFailed(pc.options.err, s.errFailed);
  s.errLineOpen = false;
}

ExitAction GetExitAction(Pc& pc) { return pc.runtime.exitAction; }
void SetExitAction(Pc& pc, ExitAction action) { pc.runtime.exitAction = action; }

void ChainExitAction(Pc& pc, ExitAction action) {
  RuntimeState& runtime = pc.runtime;
  // More links than any program makes is a fault in the program, not in its input.
  if (runtime.exitLinkCount == MaxExitLinks) std::abort();
  ExitLink& link = runtime.exitLinks[runtime.exitLinkCount++];
  link = ExitLink{action, runtime.exitAction};
  runtime.exitAction = ExitAction{RunExitLink, &link};
}

void KeepProgramState(Pc& pc, void* state, void (*release)(void* state)) {
  // One state per run: a second one is a fault in the program.
  if (pc.runtime.programState.state != nullptr) std::abort();
  pc.runtime.programState = ProgramState{state, release};
}

void* ZeroedStorage(size_t size) {
  uint8_t* storage = HostZeroedBlock(size);
  if (storage == nullptr) throw std::bad_alloc();
  return storage;
}

void FreeZeroedStorage(void* storage, size_t size) { HostFreeZeroedBlock(static_cast<uint8_t*>(storage), size); }

uint32_t MaxAvail(Pc& pc) { return pc.runtime.heapFree; }

uint8_t* GetMem(Pc& pc, uint32_t size) {
  if (size > pc.runtime.heapFree) RunTimeError(pc, ErrHeapOverflow, "");
  for (HeapBlock& block : pc.runtime.heap) {
    if (block.data != nullptr) continue;
    // One spare byte keeps a zero-length block distinct from a free slot.
    block.data = HostZeroedBlock(size_t(size) + 1);
    if (block.data == nullptr) RunTimeError(pc, ErrHeapOverflow, "");
    block.size = size;
    pc.runtime.heapFree -= size;
    return block.data;
  }
  RunTimeError(pc, ErrHeapOverflow, "");
}

void FreeMem(Pc& pc, uint8_t* data, uint32_t) {
  if (data == nullptr) return;
  for (HeapBlock& block : pc.runtime.heap) {
    if (block.data != data) continue;
    pc.runtime.heapFree += block.size;
    HostFreeZeroedBlock(block.data, size_t(block.size) + 1);
    block = HeapBlock{};
    return;
  }
}
