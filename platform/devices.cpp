// Start and end of the machine's devices: the backend in force, the keyboard, the mouse
// driver and its interrupt vector.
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
