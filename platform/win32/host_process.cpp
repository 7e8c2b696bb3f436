// The process's side of a run on Windows (see host_process.h): missing standard handles
// become NUL, the three streams are binary (the programs write their own CR LF), a console
// takes escape sequences (virtual-terminal mode) and UTF-8, and the command line is read
// through the wide API.
#include "platform/host_process.h"

#include "platform/win32/win32_host.h"
// After windows.h, which it builds on.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>

struct HostRunSaved {
  DWORD outputMode[2] = {};  // the consoles of standard output and error, as found
  bool outputModeSaved[2] = {};
  UINT outputCodePage = 0;
};

namespace {

constexpr int StandardStreams = 3;
constexpr DWORD StandardHandles[StandardStreams] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

FILE* StandardStream(int fd) { return fd == 0 ? stdin : fd == 1 ? stdout : stderr; }

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// A process started without one of its standard handles has no descriptor there, and
// the next file it opens could take its number: the stream becomes NUL first.
bool TakeStandardStream(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == HANDLE(-2) || handle == nullptr) {
    HANDLE null = ::CreateFileW(L"NUL", fd == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE) return false;
    const int opened = DescriptorOf(null, fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      if (::_dup2(opened, fd) != 0) return false;
      ::_close(opened);
    }
    ::SetStdHandle(StandardHandles[fd], HandleOf(fd));
    // The C library's stream may have been set up without a descriptor: it takes this one.
    if (::_fileno(StandardStream(fd)) != fd) {
      if (::freopen("NUL", fd == 0 ? "rb" : "wb", StandardStream(fd)) == nullptr) return false;
      if (::_fileno(StandardStream(fd)) != fd) ::_dup2(::_fileno(StandardStream(fd)), fd);
    }
  }
  ::_setmode(fd, _O_BINARY);
  return true;
}

}  // namespace

HostRunSaved* StartHostRun() {
  for (int fd = 0; fd < StandardStreams; ++fd) {
    if (!TakeStandardStream(fd)) return nullptr;
  }
  auto* saved = new HostRunSaved;
  // A console shows the escape sequence that clears it only in virtual-terminal mode.
  for (int i = 0; i < 2; ++i) {
    HANDLE handle = HandleOf(i + 1);
    DWORD mode;
    if (IsConsole(handle) && ::GetConsoleMode(handle, &mode)) {
      saved->outputMode[i] = mode;
      saved->outputModeSaved[i] = true;
      ::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
  if (saved->outputModeSaved[0] || saved->outputModeSaved[1]) {
    saved->outputCodePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
  }
  return saved;
}

void EndHostRun(HostRunSaved* saved) {
  for (int i = 0; i < 2; ++i) {
    if (saved->outputModeSaved[i]) ::SetConsoleMode(HandleOf(i + 1), saved->outputMode[i]);
  }
  if (saved->outputCodePage != 0) ::SetConsoleOutputCP(saved->outputCodePage);
  delete saved;
}

std::vector<std::string> HostArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // The process's own arguments come in the ANSI code page, which loses every letter
  // outside it: they are read again from the wide command line. A test's own argv is
  // taken as it is.
  int wideCount = 0;
  LPWSTR* wide =
      argv == const_cast<const char* const*>(__argv) ? ::CommandLineToArgvW(::GetCommandLineW(), &wideCount) : nullptr;
  if (wide != nullptr && wideCount == argc) {
    for (int i = 1; i < wideCount; ++i) arguments.push_back(Utf8(wide[i]));
  } else {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  }
  if (wide != nullptr) ::LocalFree(wide);
  return arguments;
}

// The same file: the same volume and file index; two consoles are one screen.
bool SameHostFile(FILE* a, FILE* b) {
  if (a == nullptr || b == nullptr) return false;
  HANDLE x = HandleOf(::_fileno(a)), y = HandleOf(::_fileno(b));
  if (IsConsole(x) && IsConsole(y)) return true;
  BY_HANDLE_FILE_INFORMATION p, q;
  if (!::GetFileInformationByHandle(x, &p) || !::GetFileInformationByHandle(y, &q)) return false;
  return p.dwVolumeSerialNumber == q.dwVolumeSerialNumber && p.nFileIndexHigh == q.nFileIndexHigh &&
         p.nFileIndexLow == q.nFileIndexLow;
}

// A console, not any character device: the C library's isatty takes NUL for a terminal.
bool IsTerminalStream(FILE* stream) { return stream != nullptr && IsConsole(HandleOf(::_fileno(stream))); }

namespace {

// True when a console has a whole line typed (its line mode hands over nothing before).
bool ConsoleLineReady(HANDLE console) {
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!::PeekConsoleInputW(console, records, 64, &count)) return true;
  for (DWORD i = 0; i < count; ++i) {
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar == L'\r') return true;
  }
  return false;
}

bool InputReady(HANDLE in) {
  switch (::GetFileType(in)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer has gone is ready: the read finds its end.
      return !::PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0;
    }
    case FILE_TYPE_CHAR: return IsConsole(in) ? ConsoleLineReady(in) : true;
    default: return true;  // a file always has its next bytes, or its end
  }
}

}  // namespace

int ReadStandardInput(FILE* in, uint8_t* buffer, int size, bool wait) {
  const int fd = ::_fileno(in);
  if (fd < 0) return -1;
  if (!wait && !InputReady(HandleOf(fd))) return 0;
  const int got = ::_read(fd, buffer, unsigned(size));
  return got > 0 ? got : -1;
}

// The C heap's own zeroed blocks: this host gives no cheaper zero pages.
uint8_t* HostZeroedBlock(size_t size) { return static_cast<uint8_t*>(calloc(size, 1)); }

void HostFreeZeroedBlock(uint8_t* block, size_t) { free(block); }
