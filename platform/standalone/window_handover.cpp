// The window backend of the standalone edition: a program linked whole (libc included), which
// starts without the dynamic loader and maps none of the system's libraries, so a run that
// shows no window - headless, batch work, no display - costs about 0.6 MB less memory and
// starts faster. It cannot load SDL2, so it shows no window itself: a run that may show one
// (a desktop display is named and the video is not headless) is handed, before anything of
// it happens, to the window edition of the same program, installed beside it
// (WindowEditionDir from the directory of the running program), which takes over the
// process with the same arguments and environment.
//
// When the handover cannot be made, the run goes on here and a window it asks for is
// refused with the reason, as the window edition refuses one it cannot open.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pc.h"
#include "platform/window_backend.h"

#ifndef KRO_WINDOW_EDITION_DIR
#error "the build names the window edition's directory, relative to the programs'"
#endif

namespace {

constexpr const char* WindowEditionDir = KRO_WINDOW_EDITION_DIR;
constexpr size_t MaxExePath = 4096;  // PATH_MAX: a longer path is refused by the system anyway

bool MayShowWindow(const PcOptions& options) {
  const char* video = VideoSetting(options);
  for (const char* none : {HeadlessVideo, FailingVideo}) {
    if (video != nullptr && std::strcmp(video, none) == 0) return false;
  }
  return DesktopDisplayNamed();
}

// The window edition of the running program: the same file name, in WindowEditionDir from
// the running program's own directory. The running file is the system's answer, never a
// name from the command line or the environment. Empty when the system does not say.
std::string WindowEditionPath() {
  char exe[MaxExePath];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (length <= 0 || size_t(length) >= sizeof exe) return {};
  const std::string self(exe, size_t(length));
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash + 1) + WindowEditionDir + self.substr(slash);
}

}  // namespace

void HandRunToWindowEdition(const PcOptions& options, int argc, const char* const* argv) {
  if (argc < 1 || argv == nullptr || !MayShowWindow(options)) return;
  const std::string edition = WindowEditionPath();
  if (edition.empty()) return;
  // Nothing of the run has happened yet: no file is open, nothing is written or read.
  ::execv(edition.c_str(), const_cast<char* const*>(argv));
}

bool OpenWindow(Pc&, std::string& why) {
  if (!DesktopDisplayNamed()) return RefuseWindow(why, "DISPLAY is not set");
  const std::string edition = WindowEditionPath();
  if (edition.empty()) return RefuseWindow(why, "the window edition cannot be found", "reinstall the programs");
  const int error = ::access(edition.c_str(), X_OK) == 0 ? 0 : errno;
  return RefuseWindow(why,
                      "this edition shows no window and " + edition + " cannot be started" +
                          (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()),
                      "reinstall the programs");
}

void CloseWindow(Pc&) {}
void SetWindowTitle(Pc& pc, const std::string& title) { pc.devices.windowTitle = title; }
// No window is ever open here, so the services that serve one are never asked.
void WindowAsk(Pc&, InputAsk, bool) {}
void WindowAfterDrawing(Pc&) {}
void WindowTypedLineChanged(Pc&) {}
void PresentWindowNow(Pc&) {}
uint64_t WindowPresentations(const Pc&) { return 0; }
