// UTF-8 and UTF-16, Win32 errors as errno, handles and descriptors (win32_host.h).
#include "platform/win32/win32_host.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

// Carries text, errors and file handles between the Win32 API and the C library. Each text
// conversion asks for the length first, then fills a string of that size. FailWithLastError leaves
// a failed call's cause in errno, and HandleOf and DescriptorOf cross between descriptors and
// handles.
std::wstring WidePath(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The explicit byte count keeps a terminator out of n: the two bytes C3 A9 give n = 1.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  // The API treats a length of zero as an error, so empty text never reaches it.
  if (wide.empty()) return std::string();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

int ErrnoOfWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return ENOENT;
    // Also what Win32 reports when a directory along the path is missing.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return EIO;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EINVAL;  // no POSIX cause fits: the general failure
  }
}

// Call it right after the failure, before another API call can replace the last error.
int FailWithLastError() {
  errno = ErrnoOfWin32(::GetLastError());
  return -1;
}

// A standard stream without a file gives -2 here, not INVALID_HANDLE_VALUE, so callers test for
// both.
HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : HANDLE(::_get_osfhandle(fd)); }

int DescriptorOf(HANDLE handle, int flags) {
  // Binary mode keeps CR LF pairs and Ctrl-Z bytes as they are.
  const int fd = ::_open_osfhandle(intptr_t(handle), flags | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}
