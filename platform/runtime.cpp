// Program start and end: command-line words, the stop from any depth, exit actions, heap.
#include <cstdlib>
#include <cstring>

#include "platform/pc.h"

namespace {

constexpr uint8_t WordSeparatorMax = 32;  // bytes up to blank end a command-line word
constexpr size_t WordLimit = 255;          // a word is a text value: at most 255 bytes kept

// The command tail as the target system sees it: the words joined by blanks, split again
// at every byte <= 32, so an argument holding a tab gives two words and "" gives none.
// A longer word keeps its first 255 bytes.
void SplitCommandLine(Pc& pc, int argc, const char* const* argv) {
  std::string current;
  for (int i = 1; i < argc; ++i) {
    for (const char* p = argv[i];; ++p) {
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
    case ErrShortRead: return "disk read error";
    case ErrShortWrite: return "disk write error";
    case ErrFileNotOpen: return "file not open";
    case ErrHeapOverflow: return "heap overflow error";
    default: return "I/O error";
  }
}

void RunExitActions(Pc& pc) {
  // Each action runs once; it may hand on to the one it replaced by putting it back.
  while (pc.runtime.exitAction.run != nullptr) {
    ExitAction action = pc.runtime.exitAction;
    pc.runtime.exitAction = ExitAction{};
    try {
      action.run(pc, action.context);
    } catch (const ProgramStop&) {
      // A stop inside an exit action ends that action; the chain goes on.
    }
  }
}

void CloseEverything(Pc& pc) {
  for (OpenFileEntry& entry : pc.disk.files) {
    if (entry.kind == FileKind::Host && entry.fd >= 0) {
      DosFile file{int(&entry - pc.disk.files)};
      try {
        DosClose(pc, file);
      } catch (const ProgramStop&) {
      }
    }
  }
  for (HeapBlock& block : pc.runtime.heap) {
    std::free(block.data);
    block = HeapBlock{};
  }
}

}  // namespace

int RunProgram(const PcOptions& options, int argc, const char* const* argv, ProgramBody body) {
  auto pc = std::make_unique<Pc>();
  pc->options = options;
  pc->runtime.heapFree = options.heapBytes;
  if (const char* kill = std::getenv("KRO_KILL_AT_OP")) pc->disk.killAtOperation = std::atoi(kill);
  SplitCommandLine(*pc, argc, argv);
  int exitCode = 0;
  try {
    StartDevices(*pc);
    exitCode = body(*pc);
  } catch (const ProgramStop& stop) {
    exitCode = stop.exitCode;
  }
  RunExitActions(*pc);
  try {
    StopDevices(*pc);
  } catch (const ProgramStop&) {
  }
  CloseEverything(*pc);
  std::fflush(pc->options.out);
  std::fflush(pc->options.err);
  return exitCode;
}

int ParamCount(Pc& pc) { return int(pc.runtime.words.size()); }

std::string ParamStr(Pc& pc, int index) {
  if (index < 1 || index > ParamCount(pc)) return "";
  return pc.runtime.words[size_t(index - 1)];
}

void Halt(Pc&, int exitCode) { throw ProgramStop{exitCode}; }

void RunTimeError(Pc& pc, int code, const std::string& fileName) {
  std::fflush(pc.options.out);
  std::fprintf(pc.options.err, "Runtime error %d: %s", code, ErrorDescription(code));
  if (!fileName.empty()) std::fprintf(pc.options.err, " (%s)", fileName.c_str());
  std::fputc('\n', pc.options.err);
  std::fflush(pc.options.err);
  Halt(pc, code);
}

ExitAction GetExitAction(Pc& pc) { return pc.runtime.exitAction; }
void SetExitAction(Pc& pc, ExitAction action) { pc.runtime.exitAction = action; }

uint32_t MaxAvail(Pc& pc) { return pc.runtime.heapFree; }

uint8_t* GetMem(Pc& pc, uint32_t size) {
  if (size > pc.runtime.heapFree) RunTimeError(pc, ErrHeapOverflow, "");
  for (HeapBlock& block : pc.runtime.heap) {
    if (block.data != nullptr) continue;
    // One spare byte keeps a zero-length block distinct from a free slot.
    block.data = static_cast<uint8_t*>(std::calloc(size_t(size) + 1, 1));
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
    std::free(block.data);
    block = HeapBlock{};
    return;
  }
}
