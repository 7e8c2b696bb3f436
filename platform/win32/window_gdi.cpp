// The window backend on Windows: the screen model shown in a GDI window in the 16 EGA
// colours, with the 4:3 shape of the monitors of its time (view_geometry.h), scaled to fit
// and resizable. The picture is scaled here by the view's rule, so the pointer maps back to
// the very screen pixel drawn under it, and put on the window with StretchDIBits. Keys come
// from the key table's Win32 column (key_table.h) and, for characters, from WM_CHAR (so "+"
// and "!" arrive as typed on any layout). The driver's pointer and a typed line are drawn
// at presentation only and never enter the screen model. Closing the window tells the
// program as the close key of SetWindowCloseKey does.
#include <algorithm>
#include <vector>

#include "platform/console_font.h"
#include "platform/key_table.h"
#include "platform/pc.h"
#include "platform/presented_frame.h"
#include "platform/view_geometry.h"
#include "platform/win32/win32_host.h"
#include "platform/window_backend.h"

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;
constexpr const wchar_t* WindowClassName = L"KroScreen";
constexpr const char* DefaultTitle = "KRO";
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW;

}  // namespace

struct SdlWindow {  // the name window_backend.h's devices know; GDI's state here
  HWND window = nullptr;
  Pc* pc = nullptr;                   // for the window procedure, while the window is open
  uint32_t frame[ScreenPixels] = {};  // the picture as presented, pointer included
  std::vector<uint32_t> canvas;       // the client area's pixels, view and bars
  int canvasWidth = 0, canvasHeight = 0;
  ViewRect view;
  std::vector<uint16_t> columns, rows;  // the screen column and row of each of the view's
  uint32_t palette[ScreenColours] = {};
  ShownFrame shown;
  bool lineChanged = false;
  bool exposed = true;  // the window needs drawing whatever changed
  ULONGLONG frameMs = 1000 / DefaultRefreshHz;
  ULONGLONG lastPresent = 0;
  ULONGLONG lastPump = 0;
  int emptyPolls = 0;
  uint64_t presentations = 0;
  bool dropText = false;    // the character of a key already taken as Alt or Ctrl with a letter
  bool destroying = false;  // we take the window down ourselves
  // The window went away (closed or destroyed); it is taken down when the service that
  // found out returns, never under a caller that still holds it.
  bool closeRequested = false;
};

namespace {

using GdiWindow = SdlWindow;

// ---------------------------------------------------------------- presentation

bool Dirty(const Pc& pc, const GdiWindow& w) { return w.exposed || w.lineChanged || ScreenOrPointerMoved(pc, w.shown); }

// The canvas and the view for the client area's present size; false without an area.
bool FitView(GdiWindow& w) {
  RECT client;
  if (!::GetClientRect(w.window, &client)) return false;
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return false;
  if (width != w.canvasWidth || height != w.canvasHeight) {
    w.canvasWidth = width;
    w.canvasHeight = height;
    w.canvas.assign(size_t(width) * size_t(height), Black);
    w.view = ViewInWindow(width, height);
    w.columns.resize(size_t(std::max(w.view.width, 1)));
    w.rows.resize(size_t(std::max(w.view.height, 1)));
    ViewAxisMap(w.view.width, ScreenWidth, w.columns.data());
    ViewAxisMap(w.view.height, ScreenHeight, w.rows.data());
  }
  return w.view.width > 0 && w.view.height > 0;
}

// A rectangle of the 640 x 480 layout of the typed line filled in the canvas.
void FillInView(GdiWindow& w, int x, int y, int width, int height, uint32_t colour) {
  const int x0 = w.view.x + x * w.view.width / ViewWidth, x1 = w.view.x + (x + width) * w.view.width / ViewWidth;
  const int y0 = w.view.y + y * w.view.height / ViewHeight, y1 = w.view.y + (y + height) * w.view.height / ViewHeight;
  for (int row = y0; row < std::max(y1, y0 + 1) && row < w.canvasHeight; ++row) {
    for (int col = x0; col < std::max(x1, x0 + 1) && col < w.canvasWidth; ++col) {
      w.canvas[size_t(row) * size_t(w.canvasWidth) + size_t(col)] = colour;
    }
  }
}

void DrawTypedLine(const Pc& pc, GdiWindow& w) {
  FillInView(w, 0, ViewHeight - LineBarHeight, ViewWidth, LineBarHeight, Black);
  // The tail of the line that fits, then a cursor.
  const int fits = (ViewWidth - 2 * LineMargin) / LineAdvance - 1;
  std::string text = pc.devices.typedLine;
  if (int(text.size()) > fits) text = text.substr(text.size() - size_t(fits));
  text += '_';
  const int top = ViewHeight - LineBarHeight + (LineBarHeight - FontRows * LineScale) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = (unsigned char)text[i];
    if (c < FontFirst || c > FontLast) continue;
    for (int col = 0; col < FontColumns; ++col) {
      for (int row = 0; row < FontRows; ++row) {
        if (!((FontGlyphs[c - FontFirst][col] >> row) & 1)) continue;
        FillInView(w, LineMargin + int(i) * LineAdvance + col * LineScale, top + row * LineScale, LineScale, LineScale,
                   White);
      }
    }
  }
}

void Present(Pc& pc, GdiWindow& w) {
  if (w.closeRequested || !FitView(w)) return;
  ComposeFrame(pc, w.palette, w.frame);
  DrawViewFrame(w.frame, w.view, w.columns.data(), w.rows.data(), w.canvas.data(), w.canvasWidth);
  if (pc.devices.lineBeingTyped) DrawTypedLine(pc, w);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w.canvasWidth;
  info.bmiHeader.biHeight = -w.canvasHeight;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = ::GetDC(w.window);
  if (dc == nullptr) return;
  // Scaled already, by the view's rule: one window pixel for each canvas pixel.
  ::StretchDIBits(dc, 0, 0, w.canvasWidth, w.canvasHeight, 0, 0, w.canvasWidth, w.canvasHeight, w.canvas.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  ::ReleaseDC(w.window, dc);
  ::ValidateRect(w.window, nullptr);
  w.shown = FrameNow(pc);
  w.lineChanged = false;
  w.exposed = false;
  w.lastPresent = ::GetTickCount64();
  ++w.presentations;
}

// At most one presentation per display refresh, and only of something changed.
void PresentIfDue(Pc& pc, GdiWindow& w) {
  if (Dirty(pc, w) && ::GetTickCount64() - w.lastPresent >= w.frameMs) Present(pc, w);
}

// Milliseconds until a changed picture may be presented; -1 when nothing changed.
int MsUntilDue(const Pc& pc, const GdiWindow& w) {
  if (!Dirty(pc, w)) return -1;
  const ULONGLONG since = ::GetTickCount64() - w.lastPresent;
  return since >= w.frameMs ? 0 : int(w.frameMs - since);
}

// ---------------------------------------------------------------- input messages

// From here on the program sees a closed window; the window itself is taken down by
// CloseIfRequested when the backend's service returns.
void MarkClosed(Pc& pc, GdiWindow& w) {
  pc.devices.windowClosed = true;
  ClearKeys(pc);
  pc.devices.mouse.held = 0;
  w.closeRequested = true;
}

void MovePointer(Pc& pc, GdiWindow& w, LPARAM position) {
  const int x = short(LOWORD(position)), y = short(HIWORD(position));
  FitView(w);
  const ScreenPoint at = ScreenPointAt(w.view, x, y);
  MouseMovedTo(pc, at.x, at.y);
}

void Button(Pc& pc, GdiWindow& w, LPARAM position, uint16_t button, bool down) {
  MovePointer(pc, w, position);
  MouseButtonChanged(pc, button, down);
  // Held outside the window too, so a drag that leaves it still ends where it is let go.
  if (down) ::SetCapture(w.window);
  if (!down && pc.devices.mouse.held == 0) ::ReleaseCapture();
}

bool Held(int virtualKey) { return (::GetKeyState(virtualKey) & 0x8000) != 0; }

void KeyDown(Pc& pc, GdiWindow& w, WPARAM virtualKey) {
  KeyModifiers modifiers;
  modifiers.leftAlt = Held(VK_LMENU);
  modifiers.anyAlt = Held(VK_MENU);
  modifiers.ctrl = Held(VK_CONTROL);
  modifiers.numLock = (::GetKeyState(VK_NUMLOCK) & 1) != 0;
  const KeyStroke press = PressOf(KeyRowOfWin32(uint8_t(virtualKey)), modifiers);
  w.dropText = press.dropText;
  if (press.pushes) PushKey(pc, press.character, press.scan);
}

// A typed character; those outside plain ASCII have no code of the machine, and the
// control characters came with their keys.
void Character(Pc& pc, GdiWindow& w, WPARAM character) {
  if (w.dropText) {
    w.dropText = false;
    return;
  }
  if (character >= WPARAM(FontFirst) && character <= WPARAM(FontLast)) PushKey(pc, uint8_t(character), 0);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* w = reinterpret_cast<GdiWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (w == nullptr || w->pc == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  Pc& pc = *w->pc;
  switch (message) {
    case WM_CLOSE: MarkClosed(pc, *w); return 0;  // taken down once the service returns
    case WM_DESTROY:
      if (!w->destroying) MarkClosed(pc, *w);  // destroyed by someone else
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      ::BeginPaint(window, &paint);
      ::EndPaint(window, &paint);
      w->exposed = true;
      return 0;
    }
    case WM_ERASEBKGND: return 1;  // the whole client area is drawn at every presentation
    case WM_SIZE: w->exposed = true; return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(nullptr);  // over the picture only the driver's pointer shows
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: MovePointer(pc, *w, lParam); return 0;
    case WM_LBUTTONDOWN: Button(pc, *w, lParam, MouseLeftBit, true); return 0;
    case WM_LBUTTONUP: Button(pc, *w, lParam, MouseLeftBit, false); return 0;
    case WM_RBUTTONDOWN: Button(pc, *w, lParam, MouseRightBit, true); return 0;
    case WM_RBUTTONUP: Button(pc, *w, lParam, MouseRightBit, false); return 0;
    case WM_MBUTTONDOWN: Button(pc, *w, lParam, MouseMiddleBit, true); return 0;
    case WM_MBUTTONUP: Button(pc, *w, lParam, MouseMiddleBit, false); return 0;
    case WM_KEYDOWN: KeyDown(pc, *w, wParam); return 0;
    case WM_SYSKEYDOWN:
      // Alt with F4 closes the window, as everywhere; Alt and F10 alone must not open the
      // window's menu, which would hold the program in its loop.
      if (wParam == VK_F4 && Held(VK_MENU)) break;
      KeyDown(pc, *w, wParam);
      return 0;
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return 0;
    case WM_CHAR: Character(pc, *w, wParam); return 0;
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Takes every waiting message; true when there was any.
bool Pump(Pc& pc, GdiWindow& w) {
  bool any = false;
  MSG message;
  while (!w.closeRequested && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  (void)pc;
  w.lastPump = ::GetTickCount64();
  return any;
}

// Waits up to `ms` for a message, presenting a changed picture as soon as it is due; true
// when one came (and was taken with any others waiting).
bool WaitForMessage(Pc& pc, GdiWindow& w, DWORD ms) {
  const int due = MsUntilDue(pc, w);
  if (due == 0) Present(pc, w);
  const DWORD wait = due > 0 ? std::min(ms, DWORD(due)) : ms;
  if (::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
    PresentIfDue(pc, w);
    return false;
  }
  return Pump(pc, w);
}

void CloseIfRequested(Pc& pc) {
  if (pc.devices.window != nullptr && pc.devices.window->closeRequested) CloseWindow(pc);
}

// WindowAsk's work on a window that stays alive until it returns.
void AskWindow(Pc& pc, GdiWindow& w, InputAsk ask, bool waiting) {
  const bool blocking = ask == InputAsk::KeyWait || ask == InputAsk::LineWait;
  if (!blocking && waiting && w.emptyPolls >= EmptyPollsBeforeWait) {
    if (WaitForMessage(pc, w, IdleWaitMs)) w.emptyPolls = 0;
    return;
  }
  bool any = false;
  if (waiting || ::GetTickCount64() - w.lastPump >= PumpEveryMs) any = Pump(pc, w);
  if (w.closeRequested) return;
  PresentIfDue(pc, w);
  if (blocking) {
    if (!KeyQueued(pc)) WaitForMessage(pc, w, BlockingWaitMs);
    return;
  }
  if (!waiting || any) {
    w.emptyPolls = 0;
    return;
  }
  if (++w.emptyPolls >= EmptyPollsBeforeWait && WaitForMessage(pc, w, IdleWaitMs)) w.emptyPolls = 0;
}

// The window class is the process's, registered once for every machine that opens a window.
bool RegisterWindowClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = WindowClassName;
  registered = ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

// The first window: 640 x 480 times the largest whole number within 90% of the desktop.
int FirstScale() {
  RECT work;
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return 1;
  const double width = work.right - work.left, height = work.bottom - work.top;
  return std::max(1, int(std::min(width * DesktopShare / ViewWidth, height * DesktopShare / ViewHeight)));
}

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = text != nullptr ? Utf8(text) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) said.pop_back();
  return said;
}

}  // namespace

// ---------------------------------------------------------------- the backend's services

void HandRunToWindowEdition(const PcOptions&, int, const char* const*) {}  // the window is ours

bool OpenWindow(Pc& pc, std::string& why) {
  if (pc.devices.window != nullptr) return true;
  if (!RegisterWindowClass())
    return RefuseWindow(why, "Windows gives no window class (" + ErrorText(::GetLastError()) + ")");
  const int scale = FirstScale();
  RECT outer{0, 0, ViewWidth * scale, ViewHeight * scale};
  ::AdjustWindowRectEx(&outer, WindowStyle, FALSE, 0);
  const std::string& title = pc.devices.windowTitle.empty() ? DefaultTitle : pc.devices.windowTitle;
  auto* w = new GdiWindow;
  w->pc = &pc;
  for (int i = 0; i < ScreenColours; ++i) {
    const Rgb c = StandardColours[i];
    w->palette[i] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;  // a DIB's 32-bit pixel: 0RGB
  }
  w->window = ::CreateWindowExW(0, WindowClassName, WidePath(title).c_str(), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  if (w->window == nullptr) {
    const DWORD error = ::GetLastError();
    delete w;
    return RefuseWindow(why, "Windows cannot make the window (" + ErrorText(error) + ")");
  }
  ::SetWindowLongPtrW(w->window, GWLP_USERDATA, LONG_PTR(w));
  pc.devices.window = w;
  HDC dc = ::GetDC(w->window);
  if (dc != nullptr) {
    const int refresh = ::GetDeviceCaps(dc, VREFRESH);
    if (refresh > 1) w->frameMs = ULONGLONG(1000 / refresh);
    ::ReleaseDC(w->window, dc);
  }
  ::ShowWindow(w->window, SW_SHOWNORMAL);
  ::SetForegroundWindow(w->window);
  Pump(pc, *w);
  Present(pc, *w);
  return true;
}

void CloseWindow(Pc& pc) {
  GdiWindow* w = pc.devices.window;
  if (w == nullptr) return;
  pc.devices.window = nullptr;
  w->destroying = true;
  if (::IsWindow(w->window)) ::DestroyWindow(w->window);
  // The messages of taking it down go to the procedure, which finds no machine any more.
  w->pc = nullptr;
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  delete w;
}

void SetWindowTitle(Pc& pc, const std::string& title) {
  pc.devices.windowTitle = title;
  if (pc.devices.window != nullptr) ::SetWindowTextW(pc.devices.window->window, WidePath(title).c_str());
}

// A program that keeps asking while it waits, and finds nothing new, waits a few
// milliseconds for the next message after a few such polls, so an idle program costs next
// to no processor; a program that draws between its polls is never slowed.
void WindowAsk(Pc& pc, InputAsk ask, bool waiting) {
  AskWindow(pc, *pc.devices.window, ask, waiting);
  CloseIfRequested(pc);
}

void WindowAfterDrawing(Pc& pc) {
  GdiWindow& w = *pc.devices.window;
  if (::GetTickCount64() - w.lastPresent < w.frameMs) return;
  Pump(pc, w);
  PresentIfDue(pc, w);
  CloseIfRequested(pc);
}

void WindowTypedLineChanged(Pc& pc) {
  if (pc.devices.window != nullptr) pc.devices.window->lineChanged = true;
}

void PresentWindowNow(Pc& pc) {
  if (pc.devices.window != nullptr) Present(pc, *pc.devices.window);
}

uint64_t WindowPresentations(const Pc& pc) {
  return pc.devices.window != nullptr ? pc.devices.window->presentations : 0;
}
