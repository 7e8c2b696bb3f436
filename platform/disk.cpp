// The disk operating system's file services on the host: DOS names resolved without
// regard to case, drive letters mapped through KRO_DRIVE_<letter>, host errors mapped
// to DOS error numbers, and the run-time error stop for untested operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/disk_host.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

namespace {

constexpr int NoError = 0;

// ------------------------------------------------------------------ names

// The entry of `directory` that is called `component` in any spelling: the exact
// spelling first, else the first other spelling the directory lists; "" when none.
std::string FindEntrySpelling(const std::string& directory, const std::string& component) {
  HostEntry exact;
  if (HostLookUp(directory + component, false, exact)) return component;
  return HostFindEntryIgnoringCase(directory, component);
}

// Resolves a DOS name to a host path. Directories on the way must exist (else error 3);
// the last component takes the spelling of an existing entry, or stays as given.
int ResolveName(const std::string& dosName, std::string& hostPath) {
  std::string name = dosName;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::string base;
  bool onDrive = false;  // the name starts at a drive's root, which ".." cannot leave
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    char letter = char(name[0] & ~0x20);
    std::string variable = std::string("KRO_DRIVE_") + letter;
    if (!HostEnvironment(variable.c_str(), base) || base.empty()) return ErrPathNotFound;  // an unmapped drive
    onDrive = true;
    if (base.back() != '/') base.push_back('/');
    name.erase(0, 2);
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
  } else if (!name.empty() && name[0] == '/') {
    base = "/";
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
  }
  if (name.empty()) return ErrPathNotFound;
  std::string path = base;
  int depth = 0;  // directories below the start
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    std::string component = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    bool last = slash == std::string::npos;
    if (component.empty()) {
      if (last) return ErrPathNotFound;  // a name that ends in a separator names no file
    } else if (component == "." || component == "..") {
      if (component == "..") {
        if (onDrive && depth == 0) return ErrPathNotFound;  // there is nothing above a root
        if (depth > 0) --depth;
      }
      path += component;
      if (!last) path.push_back('/');
    } else {
      std::string spelling = FindEntrySpelling(path, component);
      if (spelling.empty()) {
        if (!last) return ErrPathNotFound;
        spelling = component;
      }
      path += spelling;
      if (!last) {
        HostEntry info;
        if (!HostLookUp(path, true, info) || !info.directory) return ErrPathNotFound;
        path.push_back('/');
        ++depth;
      }
    }
    if (last) break;
    start = slash + 1;
  }
  hostPath = path;
  return NoError;
}

// ------------------------------------------------------------------ attributes

// The target system's read-only attribute is a file without its owner's write bit. It
// refuses writing, creating over and erasing the file whoever runs the program (also the
// host's superuser, whom the host itself would let through).
bool IsReadOnlyFile(const std::string& hostPath) {
  HostEntry info;
  return HostLookUp(hostPath, true, info) && info.regular && !info.ownerWritable;
}

bool WritesTo(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0; }

// ------------------------------------------------------------------ the file table

// Counts one disk operation; the fault tests fail or kill the program at a chosen one.
// Returns the DOS error code to fail with, or 0.
int CountOperation(Pc& pc) {
  ++pc.disk.operations;
#ifdef KRO_TEST_HOOKS
  if (pc.disk.killAtOperation > 0 && pc.disk.operations == pc.disk.killAtOperation) {
    HostKillProcess();
  }
  if (pc.options.failDiskOp > 0 && pc.disk.operations == pc.options.failDiskOp) {
    return pc.options.failDiskError;
  }
#endif
  return NoError;
}

OpenFileEntry* Entry(Pc& pc, const DosFile& file) {
  if (file.handle < 0 || file.handle >= MaxOpenFiles) return nullptr;
  OpenFileEntry& entry = pc.disk.files[file.handle];
  return entry.kind == FileKind::Closed ? nullptr : &entry;
}

OpenFileEntry& EntryOrStop(Pc& pc, const DosFile& file) {
  OpenFileEntry* entry = Entry(pc, file);
  if (entry == nullptr) RunTimeError(pc, ErrFileNotOpen, "");
  return *entry;
}

int FreeSlot(Pc& pc) {
  for (int i = 0; i < MaxOpenFiles; ++i) {
    if (pc.disk.files[i].kind == FileKind::Closed) return i;
  }
  return -1;
}

int CountForMachine(void* context) { return CountOperation(*static_cast<Pc*>(context)); }

// The first steps of opening or creating a named file: the operation counted, a free slot
// of the file table, the host path of the name, and a rewrite in place that a killed run
// left decided but unfinished finished before anything else.
int StartNamedFile(Pc& pc, const std::string& name, DosFile& file, int& slot, std::string& path) {
  file.handle = -1;
  int fault = CountOperation(pc);
  if (fault != NoError) return fault;
  slot = FreeSlot(pc);
  if (slot < 0) return ErrTooManyOpenFiles;
  int error = ResolveName(name, path);
  if (error != NoError) return error;
  HostFailure failure;
  return FinishPendingRewrite(path, CountForMachine, &pc, failure);
}

int OpenHost(Pc& pc, const std::string& name, int flags, DosFile& file) {
  int slot;
  std::string path;
  int started = StartNamedFile(pc, name, file, slot, path);
  if (started != NoError) return started;
  if (WritesTo(flags)) {
    // A file opened for writing is reached only through links the protected-links rule allows.
    HostFailure failure;
    std::string target;
    if (FollowLinks(path, target, failure) != NoError) return failure.code;
    if (IsReadOnlyFile(target)) return ErrAccessDenied;
    path = target;
  }
  int fd = -1;
  int refused = OpenRegularHostFile(path, flags, fd);
  if (refused != NoError) return refused;
  pc.disk.files[slot] = OpenFileEntry{FileKind::Host, fd, name};
  file.handle = slot;
  return NoError;
}

int OpenStandard(Pc& pc, FileKind kind, DosFile& file) {
  file.handle = -1;
  int fault = CountOperation(pc);
  if (fault != NoError) return fault;
  int slot = FreeSlot(pc);
  if (slot < 0) return ErrTooManyOpenFiles;
  pc.disk.files[slot] = OpenFileEntry{kind, -1, ""};
  file.handle = slot;
  return NoError;
}

// A create makes a NewFile: the content stays in memory, and the old file of that name
// stays as it is, until the new one is put in place whole.
int CreateNewFile(Pc& pc, const std::string& name, bool replaceName, DosFile& file) {
  int slot;
  std::string path;
  int started = StartNamedFile(pc, name, file, slot, path);
  if (started != NoError) return started;
  int refused = CheckNewFilePlace(path, replaceName);
  if (refused != NoError) return refused;
  OpenFileEntry& entry = pc.disk.files[slot];
  entry = OpenFileEntry{FileKind::NewFile, -1, name};
  entry.hostPath = path;
  entry.replaceName = replaceName;
  file.handle = slot;
  return NoError;
}

// Every change a create makes reaches the disk here, and only here: after the standard
// streams, so that no file changes while the text before it may yet be lost.
int CommitNewFile(Pc& pc, OpenFileEntry& entry) {
  FlushStandardStreams(pc);
  return PutNewFileInPlace(pc, entry);
}

void WriteNewFile(Pc& pc, OpenFileEntry& entry, const uint8_t* in, uint32_t count) {
  if (entry.position > MaxNewFileBytes || count > MaxNewFileBytes - entry.position) {
    RunTimeError(pc, ErrShortWrite, entry.name);
  }
  uint64_t end = entry.position + count;
  if (end > entry.bytes.size()) entry.bytes.resize(size_t(end));
  std::memcpy(entry.bytes.data() + entry.position, in, count);
  entry.position = end;
}

// A size or position the target system's 32 bits cannot hold is refused, never cut.
uint32_t Fits32(Pc& pc, const OpenFileEntry& entry, uint64_t value) {
  if (value > std::numeric_limits<uint32_t>::max()) RunTimeError(pc, ErrGeneralFailure, entry.name);
  return uint32_t(value);
}

int AccessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return O_RDONLY;
    case FileAccess::Write: return O_WRONLY;
    default: return O_RDWR;
  }
}

}  // namespace

int DosTryOpen(Pc& pc, const std::string& name, FileAccess access, DosFile& file) {
  if (name.empty()) {
    return OpenStandard(pc, access == FileAccess::Read ? FileKind::StandardInput : FileKind::StandardOutput, file);
  }
  return OpenHost(pc, name, AccessFlags(access), file);
}

int DosTryCreate(Pc& pc, const std::string& name, DosFile& file) {
  if (name.empty()) return OpenStandard(pc, FileKind::StandardOutput, file);
  return CreateNewFile(pc, name, false, file);
}

void DosOpen(Pc& pc, const std::string& name, FileAccess access, DosFile& file) {
  int error = DosTryOpen(pc, name, access, file);
  if (error != NoError) RunTimeError(pc, error, name);
}

void DosCreate(Pc& pc, const std::string& name, DosFile& file) {
  int error = DosTryCreate(pc, name, file);
  if (error != NoError) RunTimeError(pc, error, name);
}

void DosCreateLike(Pc& pc, const std::string& name, const std::string& model, DosFile& file) {
  DosCreate(pc, name, file);
  OpenFileEntry& entry = EntryOrStop(pc, file);
  if (entry.kind == FileKind::NewFile && ResolveName(model, entry.modelPath) != NoError) entry.modelPath.clear();
}

void DosCreateFresh(Pc& pc, const std::string& name, const std::string& model, DosFile& file) {
  int error = name.empty() ? OpenStandard(pc, FileKind::StandardOutput, file) : CreateNewFile(pc, name, true, file);
  if (error != NoError) RunTimeError(pc, error, name);
  OpenFileEntry& entry = EntryOrStop(pc, file);
  if (entry.kind == FileKind::NewFile && ResolveName(model, entry.modelPath) != NoError) entry.modelPath.clear();
}

int DosTryRead(Pc& pc, DosFile& file, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  OpenFileEntry* entry = Entry(pc, file);
  if (entry == nullptr) return ErrFileNotOpen;
  int fault = CountOperation(pc);
  if (fault != NoError) return fault;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (entry->kind == FileKind::StandardInput) {
    got = uint32_t(std::fread(out, 1, count, pc.options.in));
    return std::ferror(pc.options.in) ? ErrShortRead : NoError;
  }
  if (entry->kind == FileKind::NewFile) {
    size_t size = entry->bytes.size();
    size_t from = entry->position < size ? size_t(entry->position) : size;
    got = uint32_t(size - from < count ? size - from : count);
    std::memcpy(out, entry->bytes.data() + from, got);
    entry->position += got;
    return NoError;
  }
  if (entry->kind != FileKind::Host) return ErrAccessDenied;
  while (got < count) {
    ssize_t n = ::read(entry->fd, out + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MapReadError(errno);
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return NoError;
}

uint32_t DosRead(Pc& pc, DosFile& file, void* buffer, uint32_t count) {
  uint32_t got = 0;
  int error = DosTryRead(pc, file, buffer, count, got);
  if (error != NoError) {
    OpenFileEntry* entry = Entry(pc, file);
    RunTimeError(pc, error, entry != nullptr ? entry->name : "");
  }
  return got;
}

void DosBlockRead(Pc& pc, DosFile& file, void* buffer, uint32_t count) {
  if (DosRead(pc, file, buffer, count) != count) RunTimeError(pc, ErrShortRead, EntryOrStop(pc, file).name);
}

void DosBlockWrite(Pc& pc, DosFile& file, const void* buffer, uint32_t count) {
  OpenFileEntry& entry = EntryOrStop(pc, file);
  int fault = CountOperation(pc);
  if (fault != NoError) RunTimeError(pc, fault, entry.name);
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (entry.kind == FileKind::StandardOutput) {
    WriteStandardOutput(pc, in, count);
    return;
  }
  if (entry.kind == FileKind::NewFile) return WriteNewFile(pc, entry, in, count);
  if (entry.kind != FileKind::Host) RunTimeError(pc, ErrAccessDenied, entry.name);
  const int error = WriteWhole(entry.fd, in, count);
  if (error != NoError) RunTimeError(pc, error, entry.name);
}

void DosWriteText(Pc& pc, DosFile& file, const std::string& text) {
  DosBlockWrite(pc, file, text.data(), uint32_t(text.size()));
}

void DosSeek(Pc& pc, DosFile& file, uint64_t position) {
  OpenFileEntry& entry = EntryOrStop(pc, file);
  int fault = CountOperation(pc);
  if (fault != NoError) RunTimeError(pc, fault, entry.name);
  if (entry.kind == FileKind::NewFile) {
    entry.position = position;
    return;
  }
  if (entry.kind != FileKind::Host) return;  // the standard streams cannot be positioned
  if (position > uint64_t(std::numeric_limits<off_t>::max())) RunTimeError(pc, ErrGeneralFailure, entry.name);
  if (::lseek(entry.fd, off_t(position), SEEK_SET) < 0) RunTimeError(pc, MapHostError(errno), entry.name);
}

uint64_t DosFilePos64(Pc& pc, DosFile& file) {
  OpenFileEntry& entry = EntryOrStop(pc, file);
  if (entry.kind == FileKind::NewFile) return entry.position;
  if (entry.kind != FileKind::Host) return 0;
  off_t at = ::lseek(entry.fd, 0, SEEK_CUR);
  if (at < 0) RunTimeError(pc, MapHostError(errno), entry.name);
  return uint64_t(at);
}

uint64_t DosFileSize64(Pc& pc, DosFile& file) {
  OpenFileEntry& entry = EntryOrStop(pc, file);
  int fault = CountOperation(pc);
  if (fault != NoError) RunTimeError(pc, fault, entry.name);
  if (entry.kind == FileKind::NewFile) return entry.bytes.size();
  if (entry.kind != FileKind::Host) return 0;
  struct stat info;
  if (::fstat(entry.fd, &info) != 0) RunTimeError(pc, MapHostError(errno), entry.name);
  return uint64_t(info.st_size);
}

uint32_t DosFilePos(Pc& pc, DosFile& file) { return Fits32(pc, EntryOrStop(pc, file), DosFilePos64(pc, file)); }
uint32_t DosFileSize(Pc& pc, DosFile& file) { return Fits32(pc, EntryOrStop(pc, file), DosFileSize64(pc, file)); }

void DosCommit(Pc& pc, DosFile& file) {
  FlushStandardStreams(pc);
  OpenFileEntry& entry = EntryOrStop(pc, file);
  int fault = CountOperation(pc);
  if (fault != NoError) RunTimeError(pc, fault, entry.name);
  if (entry.kind == FileKind::StandardOutput) {
    std::fflush(pc.options.out);
    return;
  }
  // A created file reaches the disk whole, flushed, when it is closed.
  if (entry.kind == FileKind::NewFile) return;
  if (entry.kind == FileKind::Host && HostSyncFile(entry.fd) != 0) {
    RunTimeError(pc, MapWriteError(errno), entry.name);
  }
}

void DosClose(Pc& pc, DosFile& file) {
  const std::string name = EntryOrStop(pc, file).name;
  const int error = DosTryClose(pc, file);
  if (error != NoError) RunTimeError(pc, error, name);
}

int DosTryClose(Pc& pc, DosFile& file) {
  OpenFileEntry* entry = Entry(pc, file);
  if (entry == nullptr) return ErrFileNotOpen;
  if (entry->kind == FileKind::NewFile) {
    // A fault here, as a failure of the close itself, writes nothing.
    int error = CountOperation(pc);
    if (error == NoError) error = CommitNewFile(pc, *entry);
    *entry = OpenFileEntry{};
    file.handle = -1;
    return error;
  }
  int fd = entry->fd;
  FileKind kind = entry->kind;
  *entry = OpenFileEntry{};
  file.handle = -1;
  int fault = CountOperation(pc);
  if (kind == FileKind::StandardOutput) FlushStandardStreams(pc);
  int closed = kind == FileKind::Host ? ::close(fd) : 0;
  if (fault != NoError) return fault;
  if (closed != 0) return errno == ENOSPC || errno == EDQUOT ? ErrShortWrite : MapHostError(errno);
  return NoError;
}

namespace {

// The start of a rename: a commit point, so the standard streams are checked first; then
// both names on the host, or the stop.
void StartRename(Pc& pc, const std::string& from, const std::string& to, std::string& source, std::string& target) {
  FlushStandardStreams(pc);
  int fault = CountOperation(pc);
  if (fault != NoError) RunTimeError(pc, fault, from);
  int error = ResolveName(from, source);
  if (error != NoError) RunTimeError(pc, error, from);
  error = ResolveName(to, target);
  if (error != NoError) RunTimeError(pc, error, to);
}

}  // namespace

void DosRename(Pc& pc, const std::string& from, const std::string& to) {
  std::string source, target;
  StartRename(pc, from, to, source, target);
  HostEntry info;
  if (!HostLookUp(source, false, info)) RunTimeError(pc, MapHostError(errno), from);
  // The target system refuses to rename onto an existing name, unless it is the same file.
  if (source != target && HostLookUp(target, false, info)) RunTimeError(pc, ErrAccessDenied, to);
  if (!HostRenameFile(source, target)) RunTimeError(pc, MapHostError(errno), from);
}

void DosReplace(Pc& pc, const std::string& from, const std::string& to) {
  std::string source, target;
  StartRename(pc, from, to, source, target);
  // Putting a file in place of a read-only one erases that one, which the target refuses.
  if (IsReadOnlyFile(target)) RunTimeError(pc, ErrAccessDenied, to);
  if (!HostRenameFile(source, target)) RunTimeError(pc, MapHostError(errno), from);
  SyncDirectoryOf(target);
}

void DosErase(Pc& pc, const std::string& name) {
  FlushStandardStreams(pc);
  int fault = CountOperation(pc);
  if (fault != NoError) RunTimeError(pc, fault, name);
  std::string path;
  int error = ResolveName(name, path);
  if (error != NoError) RunTimeError(pc, error, name);
  HostEntry info;
  if (HostLookUp(path, false, info) && info.directory) RunTimeError(pc, ErrAccessDenied, name);
  if (IsReadOnlyFile(path)) RunTimeError(pc, ErrAccessDenied, name);
  if (!HostRemoveFile(path)) RunTimeError(pc, MapHostError(errno), name);
}

bool DosExists(Pc& pc, const std::string& name) {
  (void)pc;
  std::string path;
  if (name.empty() || ResolveName(name, path) != NoError) return false;
  HostEntry info;
  return HostLookUp(path, true, info) && info.regular;
}

void DosRequireReplaceable(Pc& pc, const std::string& name) {
  std::string path;
  HostEntry entry;
  if (name.empty() || ResolveName(name, path) != NoError || !HostLookUp(path, false, entry)) return;
  int refused = CheckNewFilePlace(path, true);
  if (refused != NoError) RunTimeError(pc, refused, name);
}

void DosDiscard(Pc& pc, DosFile& file) {
  OpenFileEntry* entry = Entry(pc, file);
  file.handle = -1;
  if (entry == nullptr) return;
  if (entry->kind == FileKind::NewFile) {
    *entry = OpenFileEntry{};
    return;
  }
  DosFile open{int(entry - pc.disk.files)};
  DosClose(pc, open);
}

void DosReserve(Pc& pc, DosFile& file, uint32_t bytes) {
  OpenFileEntry& entry = EntryOrStop(pc, file);
  if (entry.kind == FileKind::NewFile) entry.bytes.reserve(std::min(bytes, MaxNewFileBytes));
}

void DosUnlockPlace(Pc& pc) { pc.disk.runLock.Release(); }

bool DosLockPlace(Pc& pc, const std::string& name, int patienceMs) {
  if (pc.disk.runLock.fd >= 0 || pc.disk.runLock.directoryFd >= 0) return true;
  std::string path;
  if (ResolveName(name, path) != NoError) return true;  // no such place: the open says so, nothing is written
  HostFailure failure;
  LockResult result = LockRunFile(pc, path, patienceMs, failure);
  if (result == LockResult::Busy) return false;
  if (result == LockResult::Held) return true;
  // Never on without the lock: one line, and the run ends before it has changed anything.
  std::string why = failure.step;
  if (failure.hostError != 0) why += std::string(": ") + std::strerror(failure.hostError);
  WriteErrorLine(pc, "No lock on " + name + " (" + why + "): nothing was changed");
  Halt(pc, failure.code);
}

// ------------------------------------------------------------------ shared in platform/

int CountDiskOperation(Pc& pc) { return CountOperation(pc); }
bool IsReadOnlyHostFile(const std::string& hostPath) { return IsReadOnlyFile(hostPath); }
