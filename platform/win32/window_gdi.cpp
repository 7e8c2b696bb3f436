// The window backend on Windows (placeholder until the GDI window): no window opens.
#include "platform/pc.h"
#include "platform/window_backend.h"

bool OpenWindow(Pc&, std::string& why) {
  why = "no display: this build has no window yet; run it headless with KRO_VIDEO=headless and KRO_INPUT=script";
  return false;
}
void CloseWindow(Pc&) {}
void SetWindowTitle(Pc& pc, const std::string& title) { pc.devices.windowTitle = title; }
void WindowAsk(Pc&, InputAsk, bool) {}
void WindowAfterDrawing(Pc&) {}
void WindowTypedLineChanged(Pc&) {}
void PresentWindowNow(Pc&) {}
uint64_t WindowPresentations(const Pc&) { return 0; }
