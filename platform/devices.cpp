// Start and end of the machine's devices (the backend in force, the keyboard, the mouse),
// the mouse driver behind interrupt 33h (functions 0 to 3), the interrupt vector table of
// the pretend machine, and the two DOS vector services of interrupt 21h.
#include <cstdlib>
#include <cstring>

#include "platform/headless_busy.h"
#include "platform/host_process.h"
#include "platform/pc.h"
#include "platform/window_backend.h"

namespace {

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

const char* VideoSetting(const PcOptions& options) {
  return options.video != nullptr ? options.video : std::getenv("KRO_VIDEO");
}

void StartDevices(Pc& pc) {
  pc.devices = DeviceState{};
  const char* video = VideoSetting(pc.options);
  pc.devices.backend = video != nullptr && std::strcmp(video, HeadlessVideo) == 0 ? Backend::Headless : Backend::Window;
  pc.devices.stdinKeys.terminal = IsTerminalStream(pc.options.in);
  pc.devices.errTerminal = IsTerminalStream(pc.options.err);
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

int Sign(int v) { return (v > 0) - (v < 0); }

MouseStop PopStop(MouseDriverState& mouse) {
  const MouseStop stop = mouse.stops[mouse.stopHead];
  mouse.stopHead = (mouse.stopHead + 1) % MouseStopCount;
  --mouse.stopCount;
  return stop;
}

// The pointer as the window shows it, as one number: 0 while hidden, else its place. A
// program that hides the pointer to draw and shows it again leaves it as it was, so the
// window has nothing to show anew.
void PointerChanged(MouseDriverState& mouse) {
  const bool shown = mouse.everReset && mouse.visibility == 0;
  mouse.changes = shown ? 1 | uint64_t(uint32_t(mouse.x)) << 1 | uint64_t(uint32_t(mouse.y)) << 33 : 0;
}

void PushStop(MouseDriverState& mouse, const MouseStop& stop) {
  if (mouse.stopCount == MouseStopCount) {
    MouseStop& newest = mouse.stops[(mouse.stopHead + mouse.stopCount - 1) % MouseStopCount];
    if (!newest.button && !stop.button) {
      newest = stop;  // the way cuts one corner short instead
      return;
    }
    // The oldest stop is reported as passed, without the way to it.
    const MouseStop oldest = PopStop(mouse);
    mouse.reportedX = oldest.x;
    mouse.reportedY = oldest.y;
    mouse.reportedHeld = oldest.held;
  }
  mouse.stops[(mouse.stopHead + mouse.stopCount) % MouseStopCount] = stop;
  ++mouse.stopCount;
}

// One pixel along the straight way from where the walk began to (tx, ty), across or down
// and never both at once, so that every cell a drag crosses, however narrow, is reported.
void StepToward(MouseDriverState& mouse, int tx, int ty) {
  if (tx != mouse.walkToX || ty != mouse.walkToY) {
    mouse.walkFromX = mouse.reportedX;
    mouse.walkFromY = mouse.reportedY;
    mouse.walkToX = tx;
    mouse.walkToY = ty;
  }
  const int sx = Sign(tx - mouse.reportedX);
  const int sy = Sign(ty - mouse.reportedY);
  // Off the way by the cross product with the whole way; the nearer step wins.
  auto off = [&](int x, int y) {
    const int64_t cross =
        int64_t(tx - mouse.walkFromX) * (y - mouse.walkFromY) - int64_t(ty - mouse.walkFromY) * (x - mouse.walkFromX);
    return cross < 0 ? -cross : cross;
  };
  const bool across =
      sy == 0 || (sx != 0 && off(mouse.reportedX + sx, mouse.reportedY) <= off(mouse.reportedX, mouse.reportedY + sy));
  if (across) {
    mouse.reportedX += sx;
  } else {
    mouse.reportedY += sy;
  }
}

// What one status call reports: the next step of a drag toward the next stop (or where the
// pointer is), or a stop's button change, each change once; without a button held the
// pointer goes straight there.
void AdvanceReport(MouseDriverState& mouse) {
  for (;;) {
    const bool stopWaits = mouse.stopCount > 0;
    const int tx = stopWaits ? mouse.stops[mouse.stopHead].x : mouse.x;
    const int ty = stopWaits ? mouse.stops[mouse.stopHead].y : mouse.y;
    if (mouse.reportedX == tx && mouse.reportedY == ty) {
      mouse.walkToX = mouse.walkToY = -1;  // the way is walked
      if (!stopWaits) return;
      const uint16_t before = mouse.reportedHeld;
      mouse.reportedHeld = PopStop(mouse).held;
      if (mouse.reportedHeld != before) return;
    } else if (mouse.reportedHeld != 0) {
      StepToward(mouse, tx, ty);
      return;
    } else {
      mouse.reportedX = tx;
      mouse.reportedY = ty;
    }
  }
}

void MouseFunction(Pc& pc, Registers& r) {
  MouseDriverState& mouse = pc.devices.mouse;
  switch (r.ax) {
    case MouseFunctionReset:
      r.ax = pc.options.mouse == MouseSetup::ResetRefused ? 0 : ResetDriverPresent;
      r.bx = pc.options.mouseButtons;
      mouse.visibility = -1;
      mouse.x = mouse.reportedX = MouseCentreX;
      mouse.y = mouse.reportedY = MouseCentreY;
      mouse.reportedHeld = mouse.held;
      mouse.stopCount = 0;
      mouse.walkToX = mouse.walkToY = -1;
      mouse.everReset = true;
      PointerChanged(mouse);
      break;
    case MouseFunctionShow:
      if (mouse.visibility < 0) ++mouse.visibility;
      PointerChanged(mouse);
      break;
    case MouseFunctionHide:
      if (mouse.visibility > VisibilityFloor) --mouse.visibility;
      PointerChanged(mouse);
      break;
    case MouseFunctionStatus: {
      AskForInput(pc, InputAsk::MousePoll);
      // A closed window leaves the mouse standing still with no button held.
      if (!pc.devices.windowClosed) AdvanceReport(mouse);
      r.bx = pc.devices.windowClosed ? 0 : mouse.reportedHeld;
      r.cx = uint16_t(mouse.reportedX);
      r.dx = uint16_t(mouse.reportedY);
      const uint64_t answer = uint64_t(r.bx) << 32 | uint32_t(r.cx) << 16 | r.dx;
      if (answer != mouse.lastAnswer) NoteInputTaken(pc);
      mouse.lastAnswer = answer;
      break;
    }
    default: break;  // functions the programs do not use change nothing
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

void MouseMovedTo(Pc& pc, int x, int y) {
  MouseDriverState& mouse = pc.devices.mouse;
  x = x < 0 ? 0 : x >= ScreenWidth ? ScreenWidth - 1 : x;
  y = y < 0 ? 0 : y >= ScreenHeight ? ScreenHeight - 1 : y;
  if (x == mouse.x && y == mouse.y) return;
  mouse.x = x;
  mouse.y = y;
  PointerChanged(mouse);
  // Without a button held only the last place counts; with one, the way there.
  if (mouse.held != 0) PushStop(mouse, MouseStop{x, y, mouse.held, false});
}

void MouseButtonChanged(Pc& pc, uint16_t button, bool down) {
  MouseDriverState& mouse = pc.devices.mouse;
  const uint16_t held = down ? uint16_t(mouse.held | button) : uint16_t(mouse.held & ~button);
  if (held == mouse.held) return;
  mouse.held = held;
  PushStop(mouse, MouseStop{mouse.x, mouse.y, held, true});
}

bool MouseHasMoreToReport(const Pc& pc) {
  const MouseDriverState& mouse = pc.devices.mouse;
  return !pc.devices.windowClosed && (mouse.stopCount > 0 || mouse.reportedX != mouse.x || mouse.reportedY != mouse.y);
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
