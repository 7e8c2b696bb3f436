// Placeholder window: no display yet.
#include "platform/pc.h"
#include "platform/window_backend.h"

bool OpenWindow(Pc&) { return false; }
void CloseWindow(Pc&) {}
void WindowAsk(Pc&, InputAsk, bool) {}
void WindowAfterDrawing(Pc&) {}
void WindowTypedLineChanged(Pc&) {}
