// The host's file system on Windows (see host_files.h): the wide API throughout, so names
// with letters outside the ANSI code page work. Files are opened sharing read, write and
// delete, so a file held open can still be renamed or replaced, as on POSIX hosts.
#include "platform/host_files.h"

#include <fcntl.h>

#include <cerrno>

#include "common/machine.h"
#include "platform/win32/win32_host.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr UINT KilledExitCode = 137;  // what a shell reports for a SIGKILL: 128 + 9

}  // namespace

bool HostLookUp(const std::string& path, bool followLink, HostEntry& entry) {
  // Windows follows a link when it opens a file; its attributes are those of the file.
  (void)followLink;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    FailWithLastError();
    return false;
  }
  entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.regular = !entry.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  entry.ownerWritable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  return true;
}

std::string HostFindEntryIgnoringCase(const std::string& directory, const std::string& name) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(WidePath((directory.empty() ? "./" : directory) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string spelling;
  do {
    const std::string entry = Utf8(found.cFileName);
    if (SameIgnoringCase(name, entry)) {
      spelling = entry;
      break;
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return spelling;
}

int HostOpenFile(const std::string& path, int flags) {
  DWORD access = GENERIC_READ;
  if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
  if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  // Not inheritable: the default of CreateFileW without security attributes.
  HANDLE file =
      ::CreateFileW(WidePath(path).c_str(), access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  return DescriptorOf(file, flags & O_ACCMODE);
}

int HostSyncFile(int fd) {
  HANDLE file = HandleOf(fd);
  if (::GetFileType(file) != FILE_TYPE_DISK) return 0;  // a console or a pipe has nothing to keep
  return ::FlushFileBuffers(file) ? 0 : FailWithLastError();
}

bool HostRenameFile(const std::string& from, const std::string& to) {
  if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  FailWithLastError();
  return false;
}

bool HostRemoveFile(const std::string& path) {
  if (::DeleteFileW(WidePath(path).c_str())) return true;
  FailWithLastError();
  return false;
}

// Through the wide API: the narrow one gives the ANSI code page's bytes, not UTF-8.
bool HostEnvironment(const char* name, std::string& value) {
  const wchar_t* found = ::_wgetenv(WidePath(name).c_str());
  if (found != nullptr) value = Utf8(found);
  return found != nullptr;
}

std::FILE* HostOpenStream(const std::string& path, const char* mode) {
  return ::_wfopen(WidePath(path).c_str(), WidePath(mode).c_str());
}

void HostKillProcess() {
  ::TerminateProcess(::GetCurrentProcess(), KilledExitCode);
  ::ExitProcess(KilledExitCode);  // not reached
}
