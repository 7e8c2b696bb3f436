// Files written whole, and one writer at a time, on Windows (see disk_host.h).
//
// A new file is put in place of the old one so that the old file stays whole until the new
// one is complete and flushed, and so that the user's file stays what it was:
//  - the new file is made beside it under a name of its own, `.NAME.kro-XXXXXX`, created
//    afresh (never an existing file), written, flushed (FlushFileBuffers) and put in the
//    old file's place in one step by ReplaceFileW, which keeps the old file's ACL and
//    attributes, or by MoveFileExW with write-through where there was no file;
//  - a file made afresh next to a model (a first backup) takes the model's ACL;
//  - a file with other hard links, one that is not a plain file, or one that cannot be
//    replaced (no room beside it, a directory where no file can be made) is written over
//    in place instead, from the content already complete in memory;
//  - a file that holds exactly the new bytes already is left alone.
// The writer holds a byte lock (LockFileEx) on its temporary file until the file is in
// place or removed; one that nobody holds is left over from a killed run and is removed by
// the next writer of that file. The run's lock is a byte lock on `.kro-lock` in the
// directory (a directory itself takes no byte locks on Windows), which its holder deletes.
#include "platform/win32/win32_host.h"
// After windows.h, which it builds on.
#include <aclapi.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/disk_host.h"
#include "platform/host_errors.h"

namespace {

constexpr int NoError = 0;
constexpr int TempNameAttempts = 100;  // fresh names tried when one is taken
constexpr const wchar_t* TempMarker = L".kro-";
constexpr size_t TempRandomChars = 6;
constexpr size_t NameMax = 255;  // UTF-16 units in a name on NTFS and FAT's long names
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD LockPollMs = 20;
constexpr DWORD CompareChunk = 16384;  // read of the old file when it may hold the new bytes
constexpr const wchar_t* RunLockName = L".kro-lock";

struct Place {
  std::wstring directory;  // ends in '/' or '\\', or "" for the current directory
  std::wstring base;
};

Place SplitPath(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return {L"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

int DosErrorOfLast() { return MapHostError(ErrnoOfWin32(::GetLastError())); }
int DosWriteErrorOfLast() { return MapWriteError(ErrnoOfWin32(::GetLastError())); }

// Exclusive byte lock on the first byte: `wait` waits for it.
bool LockFirstByte(HANDLE file, bool wait) {
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

bool DeletePending(HANDLE file) {
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

bool MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The start of every temporary name for `base`, cut so that the whole name fits.
std::wstring TempPrefix(const Place& place) {
  const size_t room = NameMax - 1 - std::wcslen(TempMarker) - TempRandomChars;
  return L"." + place.base.substr(0, room) + TempMarker;
}

// Removes temporary files of `prefix` that no writer holds: those of killed runs.
void SweepLeftovers(const Place& place, const std::wstring& prefix) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((place.directory + prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name.size() != prefix.size() + TempRandomChars || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    HANDLE file = ::CreateFileW((place.directory + name).c_str(), GENERIC_READ | DELETE, ShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    if (LockFirstByte(file, false)) MarkForDeletion(file);
    ::CloseHandle(file);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// A fresh temporary file beside the target, its lock held; INVALID_HANDLE_VALUE with the
// Win32 error set otherwise.
HANDLE CreateTemp(const Place& place, const std::wstring& prefix, std::wstring& tempPath) {
  static const wchar_t Alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned AlphabetSize = sizeof Alphabet / sizeof Alphabet[0] - 1;
  for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
    std::wstring name = prefix;
    for (size_t i = 0; i < TempRandomChars; ++i) {
      unsigned r = 0;
      if (::rand_s(&r) != 0) r = unsigned(::GetTickCount64() >> i) ^ ::GetCurrentProcessId();
      name.push_back(Alphabet[r % AlphabetSize]);
    }
    tempPath = place.directory + name;
    HANDLE file = ::CreateFileW(tempPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return INVALID_HANDLE_VALUE;
    }
    // A sweep of another writer may have taken the file between its making and its lock.
    if (LockFirstByte(file, false) && !DeletePending(file)) return file;
    ::CloseHandle(file);
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The run's lock file: made when missing, deleted when its holder lets go (however the
// holder ends), so no run leaves it behind. A run that waited on a file that its holder
// has deleted meanwhile finds the name gone or another file under it, and tries again.
enum class RunLock { Held, Busy, Impossible };

bool StillNamed(HANDLE file, const std::wstring& path) {
  HANDLE named = ::CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  const bool same = ::GetFileInformationByHandle(file, &a) && ::GetFileInformationByHandle(named, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                    a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

RunLock TryRunLock(const std::wstring& lockPath, bool wait, HANDLE& held) {
  HANDLE file = ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A lock file that is there but refuses to open is its holder's, deleted at its end.
    const bool there = ::GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    return there && ::GetLastError() == ERROR_ACCESS_DENIED ? RunLock::Busy : RunLock::Impossible;
  }
  if (!LockFirstByte(file, wait)) {
    const DWORD failure = ::GetLastError();
    ::CloseHandle(file);
    return failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING ? RunLock::Busy : RunLock::Impossible;
  }
  if (!StillNamed(file, lockPath)) {
    ::CloseHandle(file);
    return RunLock::Busy;
  }
  MarkForDeletion(file);  // at the close, which comes with the end of the process at the latest
  held = file;
  return RunLock::Held;
}

int WriteAll(HANDLE file, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    DWORD wrote = 0;
    const DWORD piece = DWORD(std::min<size_t>(count - done, 1u << 30));
    if (!::WriteFile(file, bytes + done, piece, &wrote, nullptr)) return DosWriteErrorOfLast();
    if (wrote == 0) return ErrShortWrite;
    done += wrote;
  }
  return NoError;
}

int Flush(HANDLE file) { return ::FlushFileBuffers(file) ? NoError : DosWriteErrorOfLast(); }

// The old file written over where it lies, from the complete new content.
int RewriteInPlace(Pc& pc, const std::wstring& target, const std::vector<uint8_t>& bytes) {
  int fault = CountDiskOperation(pc);
  if (fault != NoError) return fault;
  HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return DosErrorOfLast();
  int error = WriteAll(file, bytes.data(), bytes.size());
  if (error == NoError && ::GetFileType(file) == FILE_TYPE_DISK && !::SetEndOfFile(file)) error = DosWriteErrorOfLast();
  if (error == NoError && ::GetFileType(file) == FILE_TYPE_DISK) error = Flush(file);
  ::CloseHandle(file);
  return error;
}

// True when the file holds exactly `bytes`; any doubt reads as a difference.
bool HoldsTheseBytes(HANDLE file, const std::vector<uint8_t>& bytes) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file, &size) || uint64_t(size.QuadPart) != bytes.size()) return false;
  static thread_local uint8_t piece[CompareChunk];
  size_t at = 0;
  while (at < bytes.size()) {
    DWORD got = 0;
    if (!::ReadFile(file, piece, DWORD(std::min<size_t>(CompareChunk, bytes.size() - at)), &got, nullptr) || got == 0 ||
        std::memcmp(piece, bytes.data() + at, got) != 0) {
      return false;
    }
    at += got;
  }
  return true;
}

// The file's discretionary ACL given to `to`, where the file system keeps ACLs.
void TakeAcl(const std::wstring& model, HANDLE to) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(model.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    return;
  }
  ::SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
  ::LocalFree(descriptor);
}

struct OldFile {
  bool exists = false;
  bool directory = false;
  bool readOnly = false;
  bool plain = true;  // a disk file with one link
  bool same = false;  // holds the new bytes already
};

int LookAtOldFile(const std::wstring& target, const std::vector<uint8_t>& bytes, OldFile& old) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? NoError : MapHostError(ErrnoOfWin32(error));
  }
  old.exists = true;
  old.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  old.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (old.directory || old.readOnly) return NoError;
  HANDLE file = ::CreateFileW(target.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return DosErrorOfLast();
  BY_HANDLE_FILE_INFORMATION info;
  old.plain =
      ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) && info.nNumberOfLinks <= 1;
  old.same = ::GetFileType(file) == FILE_TYPE_DISK && HoldsTheseBytes(file, bytes);
  ::CloseHandle(file);
  return NoError;
}

// The temporary file takes the target's name: ReplaceFileW keeps the old file's ACL,
// attributes and creation time; MoveFileExW with write-through where there was none (or
// where the file system cannot replace).
bool TakeTheName(const std::wstring& temp, const std::wstring& target, bool exists) {
  if (exists &&
      ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  if (exists && ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return false;  // the old file is gone
  return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

int WriteWhole(int fd, const uint8_t* bytes, size_t count) {
  HANDLE file = HandleOf(fd);
  if (file == INVALID_HANDLE_VALUE) return ErrInvalidHandle;
  return WriteAll(file, bytes, count);
}

// MoveFileExW's write-through and ReplaceFileW make the rename lasting themselves.
void SyncDirectoryOf(const std::string&) {}

int CheckNewFilePlace(const std::string& hostPath) {
  const std::wstring target = WidePath(hostPath);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ErrAccessDenied;
    // A file that is there must be writable: either it is replaced, or rewritten in place.
    HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return DosErrorOfLast();
    ::CloseHandle(file);
    return NoError;
  }
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) return DosErrorOfLast();
  // No file yet: its directory must be there.
  const Place place = SplitPath(target);
  const DWORD directory = ::GetFileAttributesW(place.directory.empty() ? L"." : place.directory.c_str());
  if (directory == INVALID_FILE_ATTRIBUTES || !(directory & FILE_ATTRIBUTE_DIRECTORY)) return ErrPathNotFound;
  return NoError;
}

int PutNewFileInPlace(Pc& pc, const OpenFileEntry& entry) {
  const std::wstring target = WidePath(entry.hostPath);
  OldFile old;
  int error = LookAtOldFile(target, entry.bytes, old);
  if (error != NoError) return error;
  if (old.exists && (old.directory || old.readOnly)) return ErrAccessDenied;
  // A file that holds these bytes already stays as it is, time and all.
  if (old.same) return NoError;
  if (old.exists && !old.plain) return RewriteInPlace(pc, target, entry.bytes);

  const Place place = SplitPath(target);
  const std::wstring prefix = TempPrefix(place);
  SweepLeftovers(place, prefix);
  std::wstring temp;
  HANDLE file = CreateTemp(place, prefix, temp);
  if (file == INVALID_HANDLE_VALUE) {
    if (old.exists) return RewriteInPlace(pc, target, entry.bytes);  // no room beside it
    return DosErrorOfLast();
  }
  if (!old.exists && !entry.modelPath.empty()) TakeAcl(WidePath(entry.modelPath), file);
  error = CountDiskOperation(pc);
  if (error == NoError) error = WriteAll(file, entry.bytes.data(), entry.bytes.size());
  if (error == NoError) error = Flush(file);
  if (error == NoError) error = CountDiskOperation(pc);  // the moment before the new file takes the name
  // The lock is let go only with the handle: no sweep can take the file before it is in place.
  if (error == NoError && !TakeTheName(temp, target, old.exists)) error = DosErrorOfLast();
  if (error != NoError) MarkForDeletion(file);
  ::CloseHandle(file);
  return error;
}

bool LockDirectoryOf(Pc& pc, const std::string& hostPath, int patienceMs) {
  if (pc.disk.runLock.fd >= 0) return true;
  const Place place = SplitPath(WidePath(hostPath));
  const std::wstring lockPath = place.directory + RunLockName;
  for (long waited = 0;; waited += LockPollMs) {
    HANDLE file = INVALID_HANDLE_VALUE;
    switch (TryRunLock(lockPath, patienceMs < 0, file)) {
      case RunLock::Held: pc.disk.runLock.fd = DescriptorOf(file, 0); return true;
      case RunLock::Impossible: return true;  // no file can be made there, or no locks: go on unlocked
      case RunLock::Busy: break;
    }
    if (patienceMs >= 0 && waited >= patienceMs) return false;
    ::Sleep(LockPollMs);
  }
}
