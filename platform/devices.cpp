// Start and end of the machine's devices (the backend in force, the keyboard, the mouse),
// the mouse driver behind interrupt 33h (functions 0 to 3), the interrupt vector table of
// the pretend machine, and the two DOS vector services of interrupt 21h.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/pc.h"
#include "platform/window_backend.h"

namespace {

bool IsTerminal(FILE* stream) { return stream != nullptr && fileno(stream) >= 0 && ::isatty(fileno(stream)); }

// KRO_MOUSE sets the mouse up for whole-program runs: "none", "iret", "refused" or
// "driver", optionally followed by ":N", the button count a reset answers.
void TakeMouseEnvironment(PcOptions& options) {
  const char* setting = std::getenv("KRO_MOUSE");
  if (setting == nullptr || options.mouse != MouseSetup::Driver) return;
  const char* colon = std::strchr(setting, ':');
  const std::string kind(setting, colon != nullptr ? size_t(colon - setting) : std::strlen(setting));
  if (kind == "none") options.mouse = MouseSetup::NoDriver;
  if (kind == "iret") options.mouse = MouseSetup::IretVector;
  if (kind == "refused") options.mouse = MouseSetup::ResetRefused;
  if (colon != nullptr) options.mouseButtons = uint16_t(std::strtoul(colon + 1, nullptr, 10));
}

}  // namespace

void StartDevices(Pc& pc) {
  pc.devices = DeviceState{};
  const char* video = pc.options.video != nullptr ? pc.options.video : std::getenv("KRO_VIDEO");
  pc.devices.backend = video != nullptr && std::strcmp(video, "headless") == 0 ? Backend::Headless : Backend::Window;
  pc.devices.stdinKeys.terminal = IsTerminal(pc.options.in);
  pc.devices.errTerminal = IsTerminal(pc.options.err);
  TakeMouseEnvironment(pc.options);
  StartMouseDriver(pc);
  if (pc.devices.backend == Backend::Headless) StartHeadless(pc);
}

void StopDevices(Pc& pc) { CloseWindow(pc); }

// ---------------------------------------------------------------- mouse driver and vectors

namespace {

constexpr uint8_t DosInterrupt = 0x21;
constexpr uint8_t DosGetVector = 0x35;  // AH: AL = vector number, result in ES:BX
constexpr uint8_t DosSetVector = 0x25;  // AH: AL = vector number, new value in DS:DX

constexpr int VisibilityFloor = -32768;  // the count is a 16-bit quantity in the driver

bool Same(FarPtr a, FarPtr b) { return a.segment == b.segment && a.offset == b.offset; }

void MouseFunction(Pc& pc, Registers& r) {
  MouseDriverState& mouse = pc.devices.mouse;
  switch (r.ax) {
    case MouseFunctionReset:
      r.ax = pc.options.mouse == MouseSetup::ResetRefused ? 0 : ResetDriverPresent;
      r.bx = pc.options.mouseButtons;
      mouse.visibility = -1;
      mouse.x = MouseCentreX;
      mouse.y = MouseCentreY;
      mouse.latched = 0;
      mouse.everReset = true;
      ++mouse.changes;
      break;
    case MouseFunctionShow:
      if (mouse.visibility < 0) ++mouse.visibility;
      ++mouse.changes;
      break;
    case MouseFunctionHide:
      if (mouse.visibility > VisibilityFloor) --mouse.visibility;
      ++mouse.changes;
      break;
    case MouseFunctionStatus:
      AskForInput(pc, InputAsk::MousePoll);
      // A closed window leaves the mouse standing still with no button held.
      r.bx = pc.devices.windowClosed ? 0 : uint16_t(mouse.held | mouse.latched);
      mouse.latched = 0;
      r.cx = uint16_t(mouse.x);
      r.dx = uint16_t(mouse.y);
      break;
    default:
      break;  // functions the programs do not use change nothing
  }
}

}  // namespace

void StartMouseDriver(Pc& pc) {
  for (int i = 0; i < VectorCount; ++i) {
    pc.devices.vectors[i] = FarPtr{BiosHandlers.segment, uint16_t(BiosHandlers.offset + 4 * i)};
  }
  FarPtr mouseVector = DriverEntry;
  if (pc.options.mouse == MouseSetup::NoDriver) mouseVector = FarPtr{0, 0};
  if (pc.options.mouse == MouseSetup::IretVector) mouseVector = IretAddress;
  pc.devices.vectors[MouseInterrupt] = mouseVector;
  pc.devices.mouse = MouseDriverState{};
}

void Intr(Pc& pc, uint8_t interrupt, Registers& registers) {
  if (interrupt == MouseInterrupt) {
    // Only a vector that still leads to the driver reaches it; anything else returns at once.
    if (Same(pc.devices.vectors[MouseInterrupt], DriverEntry)) MouseFunction(pc, registers);
  } else if (interrupt == DosInterrupt) {
    const uint8_t function = uint8_t(registers.ax >> 8);
    const uint8_t vector = uint8_t(registers.ax);
    if (function == DosGetVector) {
      registers.es = pc.devices.vectors[vector].segment;
      registers.bx = pc.devices.vectors[vector].offset;
    } else if (function == DosSetVector) {
      pc.devices.vectors[vector] = FarPtr{registers.ds, registers.dx};
    }
  }
}

FarPtr GetIntVec(Pc& pc, uint8_t interrupt) { return pc.devices.vectors[interrupt]; }

void SetIntVec(Pc& pc, uint8_t interrupt, FarPtr vector) { pc.devices.vectors[interrupt] = vector; }

// Only the driver's entry and the BIOS's IRET hold known bytes; other memory reads 0.
uint8_t PeekByte(Pc&, FarPtr address) {
  if (Same(address, DriverEntry)) return DriverFirstByte;
  if (Same(address, IretAddress)) return IretOpcode;
  return 0;
}
