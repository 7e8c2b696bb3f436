// tmpfile for the Windows test binaries: msvcrt's names its files by a counter of the
// process alone, so tests run side by side take each other's files. This one, linked in
// its place, makes a file of a name no other process uses, removed when it is closed.
#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

extern "C" FILE* __cdecl tmpfile(void) {
  static std::atomic<unsigned> counter{0};
  wchar_t directory[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, directory) == 0) return nullptr;
  const std::wstring name = std::wstring(directory) + L"kro-capture-" + std::to_wstring(::GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter++) + L".tmp";
  HANDLE file =
      ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = ::_open_osfhandle(intptr_t(file), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    return nullptr;
  }
  FILE* stream = ::_fdopen(fd, "w+b");
  if (stream == nullptr) ::_close(fd);
  return stream;
}
