// Keyboard, mouse driver, interrupt vectors, console and the backend that feeds them:
// everything the input side of the machine keeps between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/services.h"

struct Pc;

enum class Backend : uint8_t {
  Window,    // SDL2 window while graphics are on; keys from standard input otherwise
  Headless,  // no window; keys and mouse played from an input script
};

// The video asked for: PcOptions::video, else KRO_VIDEO; null for neither (a window).
const char* VideoSetting(const PcOptions& options);
constexpr const char* HeadlessVideo = "headless";
constexpr const char* FailingVideo = "fail";  // a display whose graphics mode cannot be entered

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
  bool ended = false;        // end of file seen
  bool afterReturn = false;  // a CR was read: a LF right after it belongs to the same line end
  bool terminal = false;     // a terminal echoes typed lines itself
};

// ---------------------------------------------------------------- mouse driver and vectors

constexpr int MouseCentreX = ScreenWidth / 2;
constexpr int MouseCentreY = ScreenHeight / 2;

// A point where the buttons changed, or where the pointer went while a button was held;
// status calls report these in order, so a drag is reported all the way along.
struct MouseStop {
  int x = 0, y = 0;
  uint16_t held = 0;    // the buttons held from this point on
  bool button = false;  // a button changed here (a stop of a move can be merged with the next)
};

// Stops waiting for status calls: a program polls far more often than a person clicks,
// so a handful is plenty; a full table merges moves and then lets the oldest stop go.
constexpr int MouseStopCount = 64;

struct MouseDriverState {
  int visibility = -1;   // the pointer shows at 0
  int x = MouseCentreX;  // where the pointer is now (the window draws it here)
  int y = MouseCentreY;
  uint16_t held = 0;       // buttons down now
  bool everReset = false;  // the program works with the mouse
  uint64_t changes = 0;    // the pointer as shown: changes when it moves while shown, shows or hides
  // What status calls have reported, and the stops still to report, oldest first.
  int reportedX = MouseCentreX;
  int reportedY = MouseCentreY;
  uint16_t reportedHeld = 0;
  MouseStop stops[MouseStopCount] = {};
  int stopHead = 0;
  int stopCount = 0;
  int walkFromX = 0, walkFromY = 0;    // the straight way being walked, from here
  int walkToX = -1, walkToY = -1;      // to here
  uint64_t lastAnswer = ~uint64_t(0);  // the registers of the last status call
};

constexpr int VectorCount = 256;

// A few addresses of the pretend machine that PeekByte can read.
constexpr FarPtr DriverEntry = {0xC800, 0x0010};   // the mouse driver's entry point
constexpr FarPtr IretAddress = {0xF000, 0xFF53};   // an IRET in the BIOS
constexpr FarPtr BiosHandlers = {0xF000, 0xE000};  // where the other vectors point
constexpr uint8_t DriverFirstByte = 0xEB;          // a short jump opens the driver's code

// ---------------------------------------------------------------- headless input script

enum class ScriptKind : uint8_t { Key, Mouse, Press, Release, Shot, Signal };

struct ScriptCommand {
  ScriptKind kind = ScriptKind::Key;
  uint8_t codes[2] = {};  // Key: one code, or 0 and the scan code
  int codeCount = 0;
  int x = 0, y = 0;     // Mouse
  uint16_t button = 0;  // Press and Release
  std::string file;     // Shot
  int signal = 0;       // Signal: sent to the process itself
  int line = 0;         // the script line it comes from, for messages
  bool now = false;     // handed over at the next request for input, busy or not
};

// The requests for input of one kind since the program last made one, as far as the
// script's timing needs them: whether the program drew in between, and a hash of what it
// drew and asked, to tell a loop that goes round doing the same from a busy one.
struct AskRound {
  bool started = false;
  bool drew = false;
  bool changed = false;  // a pixel changed: the program is busy, whatever it drew before
  uint64_t trace = 0;
  bool previousKnown = false;  // the round before this one, when one was seen
  uint64_t previousTrace = 0;
  // previousTrace holds only the drawing of a busy poll's round, still to be mixed with
  // the round's start and its request (PreviousTrace): the busy way stays short.
  bool previousUnmixed = false;
};

constexpr int AskKinds = 4;  // the values of InputAsk

struct HeadlessState {
  std::string scriptName;
  std::vector<ScriptCommand> commands;
  size_t next = 0;            // the next command to hand over
  AskRound rounds[AskKinds];  // since the program last took something new
  // The kind whose round is the only one under way, or -1: a loop that makes one kind of
  // poll (a decoder's key test) then takes a short way through the rounds while no `now`
  // line is next.
  int soleRound = -1;
  uint64_t inputSeen = 0;  // DeviceState::inputTaken at the last request
  uint32_t busyAsks = 0;   // requests in a row that were no wait, but for busy polls not settled
  // Busy polls of each kind that may still take the short way (HeadlessBusyPoll): only
  // soleRound's kind has any. And how many there were when the full way last set them:
  // the short way only counts down, and the full way settles the difference before it
  // looks at the rounds.
  uint32_t busyLeft[AskKinds] = {};
  uint32_t busyGranted = 0;
};

// ---------------------------------------------------------------- the whole input side

struct SdlWindow;  // the window backend's own state (window_sdl.cpp)

struct CloseSignalWatch;  // the host's record of the close signals' handling (close_signals.h)
// Ends a watch that is still held when the machine is reset or taken down without
// RunProgram's end (a test that calls the services by itself), so the close signals are
// given back and the record freed.
struct EndHeldCloseSignalWatch {
  void operator()(CloseSignalWatch* watch) const;
};

struct DeviceState {
  Backend backend = Backend::Window;
  KeyQueue keys;
  StdinKeys stdinKeys;
  uint8_t closeKey = KeyEsc;  // what every key read gives once the window was closed
  bool windowClosed = false;  // the window was closed or went away, or a close signal came
  MouseDriverState mouse;
  FarPtr vectors[VectorCount] = {};
  HeadlessState headless;
  SdlWindow* window = nullptr;  // open while graphics are shown in a window
  bool lineBeingTyped = false;  // a typed line is shown over the bottom of the window
  std::string typedLine;
  std::string windowTitle;   // empty: the window's own name
  bool errTerminal = false;  // the console stream is a terminal
  uint64_t inputTaken = 0;   // bumped when a key is read or a status call reports a change

  std::unique_ptr<CloseSignalWatch, EndHeldCloseSignalWatch>
      closeSignals;     // from the first request for input to the end
  int closeSignal = 0;  // the close signal taken as the close request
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
// Whether the program drew something new since it last asked (screen.cpp): it changed a
// pixel, or drew other steps than before its last request of this kind. Starts the next
// stretch of drawing afresh.
bool DrawnAnew(Pc& pc, InputAsk ask);
bool KeyQueued(const Pc& pc);
void PushKeyCode(Pc& pc, uint8_t code);                 // dropped when the queue is full, as the BIOS does
void PushKey(Pc& pc, uint8_t character, uint8_t scan);  // character 0: the pair 0, scan
void ClearKeys(Pc& pc);
// Ends the close signals' watch (RunProgram, last): the close signal that reached the
// program, taken as its close request or noted too late for that, or 0.
int EndCloseSignals(Pc& pc);
int NextLineKey(Pc& pc);  // next key of a typed line; -1 when input ended or the window closed
bool TypedLineEchoedByTerminal(const Pc& pc);

// Headless backend (headless.cpp).
void StartHeadless(Pc& pc);
// `drawn`: the program drew since it last asked (the steps are in ScreenState::drawTrace).
void HeadlessAsk(Pc& pc, InputAsk ask, bool drawn);

// Parses a whole input script; false with `error` naming the line otherwise.
bool ParseInputScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

// Mouse driver and vector table (devices.cpp).
void StartMouseDriver(Pc& pc);
// The backends tell the driver what the mouse does, in the order it happens.
void MouseMovedTo(Pc& pc, int x, int y);  // clamped to the screen
void MouseButtonChanged(Pc& pc, uint16_t button, bool down);
// True while status calls still have steps of a drag or button changes to report.
bool MouseHasMoreToReport(const Pc& pc);
