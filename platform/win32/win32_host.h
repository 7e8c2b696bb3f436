// What the Windows host files share: UTF-8 paths as the wide strings the Win32 API takes,
// and Win32 error codes as the POSIX numbers that host_errors.h maps.
#pragma once

#include <windows.h>

#include <string>

// UTF-8 to UTF-16 and back; '/' stays '/', which every file API takes as '\'.
std::wstring WidePath(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The POSIX error number of a Win32 error code.
int ErrnoOfWin32(DWORD error);
// errno set from GetLastError(); returns -1 or false for the caller's return.
int FailWithLastError();

// The handle behind a C library descriptor; INVALID_HANDLE_VALUE when there is none.
HANDLE HandleOf(int fd);
// A handle made a C library descriptor (binary); the descriptor owns it from then on.
// -1, with the handle closed, when the table is full.
int DescriptorOf(HANDLE handle, int flags);
