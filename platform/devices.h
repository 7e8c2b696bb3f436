// Keyboard, mouse driver, interrupt vectors, console and the backend that feeds them:
// everything the input side of the machine keeps between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/services.h"

struct Pc;

enum class Backend : uint8_t {
  Window,    // SDL2 window while graphics are on; keys from standard input otherwise
  Headless,  // no window; keys and mouse played from an input script
};

// ---------------------------------------------------------------- keyboard

// The BIOS keeps 15 keystrokes; a key without a character takes two codes here.
constexpr int KeyQueueSize = 32;

struct KeyQueue {
  uint8_t codes[KeyQueueSize] = {};
  int head = 0;
  int count = 0;
};

// Standard input read byte by byte for keys and typed lines while no window is open.
constexpr int StdinChunkBytes = 256;

struct StdinKeys {
  uint8_t buffer[StdinChunkBytes] = {};
  int position = 0;
  int length = 0;
  bool ended = false;       // end of file seen
  bool afterReturn = false;  // a CR was read: a LF right after it belongs to the same line end
  bool terminal = false;    // a terminal echoes typed lines itself
};

// ---------------------------------------------------------------- mouse driver and vectors

constexpr int MouseCentreX = ScreenWidth / 2;
constexpr int MouseCentreY = ScreenHeight / 2;

struct MouseDriverState {
  int visibility = -1;      // the pointer shows at 0
  int x = MouseCentreX;
  int y = MouseCentreY;
  uint16_t held = 0;        // buttons down now
  uint16_t latched = 0;     // pressed since the last status call (a quick click is not lost)
  bool everReset = false;   // the program works with the mouse
  uint64_t changes = 0;     // bumped when the pointer moves, shows or hides
};

constexpr int VectorCount = 256;

// A few addresses of the pretend machine that PeekByte can read.
constexpr FarPtr DriverEntry = {0xC800, 0x0010};  // the mouse driver's entry point
constexpr FarPtr IretAddress = {0xF000, 0xFF53};  // an IRET in the BIOS
constexpr FarPtr BiosHandlers = {0xF000, 0xE000}; // where the other vectors point
constexpr uint8_t DriverFirstByte = 0xEB;         // a short jump opens the driver's code

// ---------------------------------------------------------------- headless input script

enum class ScriptKind : uint8_t { Key, Mouse, Press, Release, Shot };

struct ScriptCommand {
  ScriptKind kind = ScriptKind::Key;
  uint8_t codes[2] = {};  // Key: one code, or 0 and the scan code
  int codeCount = 0;
  int x = 0, y = 0;       // Mouse
  uint16_t button = 0;    // Press and Release
  std::string file;       // Shot
};

struct HeadlessState {
  std::string scriptName;
  std::vector<ScriptCommand> commands;
  size_t next = 0;              // the next command to release
  bool mouseUnreported = false;  // a released mouse command no status call has reported yet
};

// ---------------------------------------------------------------- the whole input side

struct SdlWindow;  // the window backend's own state (window_sdl.cpp)

struct DeviceState {
  Backend backend = Backend::Window;
  KeyQueue keys;
  StdinKeys stdinKeys;
  uint8_t closeKey = KeyEsc;   // what every key read gives once the window was closed
  bool windowClosed = false;   // the user closed the window
  MouseDriverState mouse;
  FarPtr vectors[VectorCount] = {};
  HeadlessState headless;
  SdlWindow* window = nullptr;  // open while graphics are shown in a window
  bool lineBeingTyped = false;  // a typed line is shown over the bottom of the window
  std::string typedLine;
  bool errTerminal = false;     // the console stream is a terminal
};

// Called by RunProgram around the program body.
void StartDevices(Pc& pc);
void StopDevices(Pc& pc);

// ---------------------------------------------------------------- inside the platform

// What the program does when it asks for input; the backends decide from it when the
// next input arrives and when to wait instead of spinning.
enum class InputAsk : uint8_t {
  KeyPoll,    // KeyAvailable
  KeyWait,    // ReadKeyCode with nothing queued
  MousePoll,  // MouseStatus
  LineWait,   // a typed line waits for its next key
};

void AskForInput(Pc& pc, InputAsk ask);
bool KeyQueued(const Pc& pc);
void PushKeyCode(Pc& pc, uint8_t code);  // dropped when the queue is full, as the BIOS does
void PushKey(Pc& pc, uint8_t character, uint8_t scan);  // character 0: the pair 0, scan
void ClearKeys(Pc& pc);
int NextLineKey(Pc& pc);  // next key of a typed line; -1 when input ended or the window closed
bool TypedLineEchoedByTerminal(const Pc& pc);

// Headless backend (headless.cpp).
void StartHeadless(Pc& pc);
void HeadlessAsk(Pc& pc, InputAsk ask, bool waiting);

// Parses a whole input script; false with `error` naming the line otherwise.
bool ParseInputScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

// Mouse driver and vector table (devices.cpp).
void StartMouseDriver(Pc& pc);
