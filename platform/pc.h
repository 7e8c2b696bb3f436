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

struct RuntimeState {
  std::vector<std::string> words;  // command-line words after the program name
  ExitAction exitAction;
  uint32_t heapFree = 0;
  HeapBlock heap[MaxHeapBlocks];
};

struct Pc {
  PcOptions options;
  RuntimeState runtime;
  DiskState disk;
  ScreenState screen;
  DeviceState devices;
};
