// The machine a program runs on: everything the services of common/services.h keep
// between calls. One value per program run, so tests can run programs side by side.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/services.h"
#include "platform/devices.h"
#include "platform/disk_state.h"
#include "platform/screen_model.h"

// Thrown by Halt; caught only by RunProgram.
struct ProgramStop {
  int exitCode;
};

struct HeapBlock {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

constexpr int MaxHeapBlocks = 64;  // the programs hold a handful of buffers at a time

// Standard output and the console stream: a write that failed has been reported once and
// the stream takes nothing more; a line left open makes an error report start a new one.
struct StandardStreams {
  bool outFailed = false;
  bool errFailed = false;
  bool outLineOpen = false;  // the last byte written to standard output was not a line end
  bool errLineOpen = false;  // the same for the console stream
};

// An exit action installed with ChainExitAction and the one it was installed over.
struct ExitLink {
  ExitAction action;
  ExitAction older;
};

constexpr int MaxExitLinks = 8;  // each program chains one or two

// The program's state (MakeProgramState), released after the exit actions.
struct ProgramState {
  void* state = nullptr;
  void (*release)(void* state) = nullptr;
};

struct RuntimeState {
  std::vector<std::string> words;  // command-line words after the program name
  ExitAction exitAction;
  ExitLink exitLinks[MaxExitLinks];
  int exitLinkCount = 0;
  ProgramState programState;
  uint32_t heapFree = 0;
  HeapBlock heap[MaxHeapBlocks];
  StandardStreams streams;
};

struct Pc {
  PcOptions options;
  RuntimeState runtime;
  DiskState disk;
  ScreenState screen;
  DeviceState devices;
};

// ---------------------------------------------------------------- standard streams
// For the platform's own files: every byte of standard output and of the console stream
// passes through these, so no failed write goes unnoticed.

// Flushes standard output and the console stream; a failure is the run-time error stop
// 101. Called before a change to a file is committed and before the program ends, so a
// lost output never leaves a changed file behind or an exit code of 0.
void FlushStandardStreams(Pc& pc);
// Bytes for standard output (buffered); a failed write is the run-time error stop 101.
void WriteStandardOutput(Pc& pc, const void* bytes, uint32_t count);
// The console stream's text, written and flushed at once; a lost write is the stop 101.
void WriteConsoleStream(Pc& pc, const std::string& text);
// One report line on the console stream, started on a line of its own (after standard
// output is flushed). Never stops: a report that cannot be written is lost.
void WriteErrorLine(Pc& pc, const std::string& line);
// Ends an unfinished line of the console stream (a prompt), so what the terminal shows next
// starts on a line of its own. Never stops: a terminal that has gone takes nothing.
void EndConsoleLine(Pc& pc);
