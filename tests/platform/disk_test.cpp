// The DOS file layer: names without regard to case, both separators, drive letters,
// error numbers, the run-time error stop from any depth and the fault injector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/disk_state.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Gives the names as the host spells them, which is how the tests see whether a call kept or
// changed a spelling. A directory iterator has no fixed order, so the names are sorted by byte
// value: capitals come before small letters, and expected lists must be written in that order.
std::vector<std::string> Listing(const std::string& directory = ".") {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads with a single DosRead into 256 bytes, so a longer file would come back cut. It goes
// through the DOS layer, unlike ReadFileBytes, so the name may be in any spelling the layer
// accepts.
std::string ReadAll(Pc& pc, const std::string& name) {
  DosFile file;
  DosOpen(pc, name, FileAccess::Read, file);
  char buffer[256];
  uint32_t n = DosRead(pc, file, buffer, sizeof buffer);
  DosClose(pc, file);
  return std::string(buffer, n);
}

// Uses the untested calls: a failure in one of them ends the program run, and the caller sees it
// as a nonzero exit code.
void WriteNew(Pc& pc, const std::string& name, const std::string& text) {
  DosFile file;
  DosCreate(pc, name, file);
  DosWriteText(pc, file, text);
  DosClose(pc, file);
}

TEST(Names, OpenCreateRenameAndEraseFindAnExistingFileInAnySpelling) {
  ScratchDir dir;
  WriteFileText("RESOURCE.002", "library");
  WriteFileText("Data.Bin", "old contents");
  WriteFileText("OLD.TXT", "renamed");
  WriteFileText("GoNe.TxT", "x");
  ProgramRun run = RunDos([](Pc& pc) {
    EXPECT_EQ(ReadAll(pc, "resource.002"), "library");
    EXPECT_TRUE(DosExists(pc, "Resource.002"));
    WriteNew(pc, "DATA.BIN", "new");  // replaces Data.Bin, makes no second file
    DosRename(pc, "old.txt", "New.Txt");
    DosErase(pc, "gone.txt");
    WriteNew(pc, "Fresh.Dat", "kept spelling");
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Creating over Data.Bin keeps the spelling already on disk, while a rename and a really new
  // file take the spelling the program gave.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"Data.Bin", "Fresh.Dat", "New.Txt", "RESOURCE.002"}));
  EXPECT_EQ(ReadFileBytes("Data.Bin"), (Bytes{'n', 'e', 'w'}));
}

TEST(Names, BackslashAndSlashBothSeparateDirectories) {
  ScratchDir dir;
  fs::create_directories("Sub/Deeper");
  ProgramRun run = RunDos([](Pc& pc) {
    WriteNew(pc, "sub\\deeper\\a.txt", "A");
    WriteNew(pc, "SUB/DEEPER/b.txt", "B");
    EXPECT_EQ(ReadAll(pc, "Sub\\Deeper/A.TXT"), "A");
    // The path goes into sub, back up and into SUB, so it ends at the same Sub/Deeper/b.txt. Each
    // part is matched without regard to case, and the dots are resolved along the way.
    EXPECT_EQ(ReadAll(pc, ".\\sub\\..\\SUB\\deeper\\b.txt"), "B");
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Listing("Sub/Deeper"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(Drives, ALetterMapsToTheDirectoryInItsVariable) {
  ScratchDir dir;
  fs::create_directories("droot/FORGE/OakGate/bmps");
  ::setenv("KRO_DRIVE_D", (dir.path + "/droot").c_str(), 1);
  ProgramRun run = RunDos([](Pc& pc) {
    // Everything after "d:\" is looked up below droot. The directories exist in mixed case and
    // must be found as they are; only the new file's name takes the program's capitals.
    WriteNew(pc, "d:\\forge\\oakgate\\bmps\\SPIDER.BMP", "bmp");
    EXPECT_EQ(ReadAll(pc, "D:/FORGE/OAKGATE/BMPS/spider.bmp"), "bmp");
  });
  ::unsetenv("KRO_DRIVE_D");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Listing("droot/FORGE/OakGate/bmps"), (std::vector<std::string>{"SPIDER.BMP"}));
}

// outside.txt really exists one level above droot, so a path that climbed out would find it. The
// expected answer is a missing path, not a missing file.
TEST(Drives, NothingLiesAboveADrivesRoot) {
  ScratchDir dir;
  fs::create_directories("droot/sub");
  WriteFileText("outside.txt", "outside");
  ::setenv("KRO_DRIVE_D", (dir.path + "/droot").c_str(), 1);
  ProgramRun run = RunDos([](Pc& pc) {
    DosFile file;
    EXPECT_EQ(DosTryOpen(pc, "d:\\..\\outside.txt", FileAccess::Read, file), ErrPathNotFound);
    // Going down first earns only one step up: sub is depth 1, the first ".." returns to the root,
    // and the second would leave the drive.
    EXPECT_EQ(DosTryOpen(pc, "d:\\sub\\..\\..\\outside.txt", FileAccess::Read, file), ErrPathNotFound);
    // The "." adds no depth, so the ".." after it is already above the root. The listings at the
    // end show that made.txt appeared neither inside droot nor beside it.
    EXPECT_EQ(DosTryCreate(pc, "D:/./../made.txt", file), ErrPathNotFound);
    EXPECT_FALSE(DosExists(pc, "d:\\..\\outside.txt"));
    WriteNew(pc, "d:\\SUB\\..\\inside.txt", "in");  // down and up again stays on the drive
  });
  ::unsetenv("KRO_DRIVE_D");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Listing("droot"), (std::vector<std::string>{"inside.txt", "sub"}));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"droot", "outside.txt"}));
}

TEST(Drives, AnUnmappedDriveIsAMissingPath) {
  ScratchDir dir;
  ::unsetenv("KRO_DRIVE_Q");
  ProgramRun run = RunDos([](Pc& pc) {
    DosFile file;
    EXPECT_EQ(DosTryOpen(pc, "q:\\x.dat", FileAccess::Read, file), ErrPathNotFound);
    EXPECT_FALSE(DosExists(pc, "q:\\x.dat"));
    // Must stay the last call, since the untested form ends the run here. The message repeats the
    // name just as the program wrote it.
    DosCreate(pc, "q:\\bmps\\x.bmp", file);
  });
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Runtime error 3: path not found (q:\\bmps\\x.bmp)\n");
}

TEST(Errors, HostFailuresBecomeTheSystemsNumbers) {
  ScratchDir dir;
  fs::create_directories("adir");
  WriteFileText("locked.dat", "r/o");
  ::chmod("locked.dat", 0444);
  ProgramRun run = RunDos([](Pc& pc) {
    // The failing calls share this one variable. Only the plain read of LOCKED.DAT opens it, and
    // it is closed right after that.
    DosFile f;
    EXPECT_EQ(DosTryOpen(pc, "missing.dat", FileAccess::Read, f), ErrFileNotFound);
    EXPECT_EQ(DosTryOpen(pc, "nodir\\x.dat", FileAccess::Read, f), ErrPathNotFound);
    EXPECT_EQ(DosTryOpen(pc, "locked.dat\\x", FileAccess::Read, f), ErrPathNotFound);  // a file as directory
    EXPECT_EQ(DosTryOpen(pc, "adir", FileAccess::Read, f), ErrAccessDenied);
    EXPECT_EQ(DosTryCreate(pc, "adir", f), ErrAccessDenied);
    // With a trailing separator no file name is left, so the answer is a missing path; the bare
    // directory name above is an access error instead.
    EXPECT_EQ(DosTryCreate(pc, "adir\\", f), ErrPathNotFound);
    // The read-only attribute: readable, but not writable, not created over, not erased.
    EXPECT_EQ(DosTryOpen(pc, "LOCKED.DAT", FileAccess::ReadWrite, f), ErrAccessDenied);
    EXPECT_EQ(DosTryOpen(pc, "LOCKED.DAT", FileAccess::Write, f), ErrAccessDenied);
    EXPECT_EQ(DosTryCreate(pc, "LOCKED.DAT", f), ErrAccessDenied);
    EXPECT_EQ(DosTryOpen(pc, "LOCKED.DAT", FileAccess::Read, f), 0);
    DosClose(pc, f);
    // Handles run out after the table's 15 files.
    DosFile many[MaxOpenFiles];
    // Opening one file repeatedly still takes a handle each time. The handle opened just before
    // has to be closed first, or the last of these opens would already find the table full.
    for (DosFile& m : many) EXPECT_EQ(DosTryOpen(pc, "locked.dat", FileAccess::Read, m), 0);
    EXPECT_EQ(DosTryOpen(pc, "locked.dat", FileAccess::Read, f), ErrTooManyOpenFiles);
    for (DosFile& m : many) DosClose(pc, m);
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A create that truncated the file before noticing the read-only attribute would have left it
  // empty.
  EXPECT_EQ(ReadFileBytes("locked.dat"), (Bytes{'r', '/', 'o'}));
}

// One operation that must end the run: `what` labels a failed check, `code` is the exit code and
// `line` is the whole error output, newline included.
struct StopCase {
  const char* what;
  std::function<void(Pc&)> body;
  int code;
  std::string line;
};

// Puts real stack frames between the program body and the failing call. A depth of 20 means 21
// nested calls, 20 down to 0, before `body` runs, so the stop has to work from well below the top.
void Deep(Pc& pc, int depth, const std::function<void(Pc&)>& body) {
  if (depth == 0) {
    body(pc);
    return;
  }
  Deep(pc, depth - 1, body);
}

TEST(Errors, UntestedOperationsStopWithOneLineAndTheNumberAsExitCode) {
  ScratchDir dir;
  WriteFileText("short.dat", "abc");
  WriteFileText("locked.dat", "r/o");
  WriteFileText("there.dat", "x");
  ::chmod("locked.dat", 0444);
  // All cases run in the same directory, so each must leave the files in place: the refused
  // rename, for one, must keep short.dat for the case after it. On a POSIX host, removing a
  // read-only file or renaming onto an existing one would normally succeed, so the layer has to
  // refuse these itself.
  const StopCase cases[] = {
      {"open missing",
       [](Pc& pc) {
         DosFile f;
         DosOpen(pc, "NOSUCH.DAT", FileAccess::Read, f);
       },
       2, "Runtime error 2: file not found (NOSUCH.DAT)\n"},
      {"short read",
       [](Pc& pc) {
         DosFile f;
         DosOpen(pc, "short.dat", FileAccess::Read, f);
         // Asks for 4 bytes of a 3-byte file. DosBlockRead treats a short count as an error, where
         // DosRead just returns the count it got.
         char b[4];
         DosBlockRead(pc, f, b, 4);
       },
       100, "Runtime error 100: disk read error (short.dat)\n"},
      {"a device is no file",
       [](Pc& pc) {
         DosFile f;
         DosOpen(pc, "/dev/full", FileAccess::Write, f);
       },
       5, "Runtime error 5: file access denied (/dev/full)\n"},
      {"erase missing", [](Pc& pc) { DosErase(pc, "nothing.dat"); }, 2,
       "Runtime error 2: file not found (nothing.dat)\n"},
      {"erase read-only", [](Pc& pc) { DosErase(pc, "locked.dat"); }, 5,
       "Runtime error 5: file access denied (locked.dat)\n"},
      {"rename onto a file", [](Pc& pc) { DosRename(pc, "short.dat", "THERE.DAT"); }, 5,
       "Runtime error 5: file access denied (THERE.DAT)\n"},
      {"write to a file opened for reading",
       [](Pc& pc) {
         DosFile f;
         DosOpen(pc, "short.dat", FileAccess::Read, f);
         DosBlockWrite(pc, f, "x", 1);
       },
       5, "Runtime error 5: file access denied (short.dat)\n"},
  };
  for (const StopCase& c : cases) {
    std::function<void(Pc&)> body = c.body;
    ProgramRun run = RunDos([body](Pc& pc) {
      DosFile out;
      // The empty name is standard output. The text is expected in run.out although the file is
      // never closed, so a stop must not lose what was written before it.
      DosCreate(pc, "", out);
      DosWriteText(pc, out, "before");
      Deep(pc, 20, body);
      DosWriteText(pc, out, "after");  // never reached
    });
    EXPECT_EQ(run.exitCode, c.code) << c.what;
    EXPECT_EQ(run.err, c.line) << c.what;
    EXPECT_EQ(run.out, "before") << c.what;
  }
  EXPECT_EQ(ReadFileBytes("short.dat"), (Bytes{'a', 'b', 'c'}));
  EXPECT_TRUE(FileExistsOnHost("locked.dat"));
}

TEST(Errors, TheEmptyNameIsStandardInputAndOutput) {
  ScratchDir dir;
  ProgramRun run = RunDos(
      [](Pc& pc) {
        DosFile in, out;
        DosOpen(pc, "", FileAccess::Read, in);
        char text[16];
        // Asks for 16 bytes and gets the 5 of "typed"; the count, not a terminating zero, sets the
        // length of the string built below.
        uint32_t n = DosRead(pc, in, text, sizeof text);
        DosCreate(pc, "", out);
        DosWriteText(pc, out, "got:" + std::string(text, n));
      },
      {}, "typed");
  EXPECT_EQ(run.out, "got:typed");
}

TEST(Replace, PutsTheNewFileOverTheOldInOneStep) {
  ScratchDir dir;
  WriteFileText("RESOURCE.002", "old");
  WriteFileText("resource.$$$", "new");
  ProgramRun run = RunDos([](Pc& pc) {
    // Unlike DosRename, which refuses an existing target with error 5, DosReplace takes its place.
    // The target is found as RESOURCE.002, and no second spelling of it may remain.
    DosReplace(pc, "resource.$$$", "resource.002");
    DosReplace(pc, "RESOURCE.002", "resource.bak");  // onto a name that is not there
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Listing(), (std::vector<std::string>{"resource.bak"}));
  EXPECT_EQ(ReadFileBytes("resource.bak"), (Bytes{'n', 'e', 'w'}));
}

// A host rename looks at the directory's permissions, not the target's, so the read-only target
// needs a check of its own. The message names the target rather than the source, and both files
// must survive with their contents.
TEST(Replace, AReadOnlyTargetIsNotReplaced) {
  ScratchDir dir;
  WriteFileText("RESOURCE.BAK", "kept");
  ::chmod("RESOURCE.BAK", 0444);
  WriteFileText("resource.bk$", "new");
  ProgramRun run = RunDos([](Pc& pc) { DosReplace(pc, "resource.bk$", "resource.bak"); });
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "Runtime error 5: file access denied (resource.bak)\n");
  EXPECT_EQ(ReadFileBytes("RESOURCE.BAK"), (Bytes{'k', 'e', 'p', 't'}));
  EXPECT_EQ(ReadFileBytes("resource.bk$"), (Bytes{'n', 'e', 'w'}));
}

TEST(FaultInjection, TheChosenOperationFailsWithTheChosenNumber) {
  ScratchDir dir;
  WriteFileText("a.dat", "abc");
  PcOptions options;
  // Operations are counted from 1 across all files. The chosen number is reported as if it were
  // real, although only one handle is in use when the second open fails.
  options.failDiskOp = 3;  // open, read, then the second open
  options.failDiskError = 4;
  ProgramRun run = RunDos(
      [](Pc& pc) {
        DosFile f, g;
        DosOpen(pc, "a.dat", FileAccess::Read, f);
        char b[3];
        DosBlockRead(pc, f, b, 3);
        DosOpen(pc, "a.dat", FileAccess::Read, g);
      },
      options);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err, "Runtime error 4: too many open files (a.dat)\n");
}

TEST(Sizes, PositionsAndSizesBeyondFourGibibytesAreNeverCut) {
  ScratchDir dir;
  constexpr uint64_t Big = 4294970000ull;  // 2^32 + 2704: cut to 32 bits it would look small
  WriteFileText("BIG.DAT", "");
  // Extends the empty file to its full length without writing the data.
  ASSERT_EQ(::truncate("BIG.DAT", off_t(Big)), 0) << "a sparse file";
  ProgramRun run = RunDos([](Pc& pc) {
    DosFile f;
    DosOpen(pc, "big.dat", FileAccess::Read, f);
    // Each check halts with a code of its own, so an exit code of 7, 8 or 9 instead of the
    // expected one tells which step went wrong.
    if (DosFileSize64(pc, f) != Big) Halt(pc, 7);
    // Leaves exactly 10 bytes before the end, so the 16-byte read must return 10 and stop at Big.
    // Cut to 32 bits, the seek would land at 2694 instead.
    DosSeek(pc, f, Big - 10);
    char tail[16];
    if (DosRead(pc, f, tail, sizeof tail) != 10) Halt(pc, 8);
    if (DosFilePos64(pc, f) != Big) Halt(pc, 9);
    DosFileSize(pc, f);  // the 32-bit size cannot hold it
  });
  EXPECT_EQ(run.exitCode, ErrGeneralFailure);
  EXPECT_EQ(run.err, "Runtime error 31: general failure (big.dat)\n");
  // A second run is needed because DosFileSize ended the first. DosFilePos must refuse a position
  // beyond 32 bits in the same way.
  run = RunDos([](Pc& pc) {
    DosFile f;
    DosOpen(pc, "big.dat", FileAccess::Read, f);
    DosSeek(pc, f, Big);
    DosFilePos(pc, f);
  });
  EXPECT_EQ(run.exitCode, ErrGeneralFailure);
  EXPECT_EQ(run.err, "Runtime error 31: general failure (big.dat)\n");
}

// Runs `body` in a child that an alarm ends after a few seconds: a FIFO that is waited on
// instead of refused ends it by SIGALRM rather than hanging the test.
int WithinSeconds(const std::function<int()>& body) {
  // The child shares no memory with the test, so its result travels back as an exit status. Only
  // the low 8 bits survive: body should return 0 to 255, and a -1 would arrive as 255.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(5);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is moved above 100, so that it cannot be mistaken for one of the small DOS
  // error numbers expected here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(OnlyRegularFiles, AFifoADeviceOrASocketIsRefusedAtOnce) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("PIPE.DAT", 0666), 0);
  // The name itself is only a link, so the layer has to judge what it leads to.
  fs::create_symlink("/dev/null", "NULL.OUT");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "SOCK.DAT");
  // Binding creates SOCK.DAT as an entry in the scratch directory, since the address is a relative
  // path.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* what;
    std::function<int(Pc&)> step;
  };
  const Case cases[] = {
      {"a FIFO opened to read",
       [](Pc& pc) {
         DosFile f;
         return DosTryOpen(pc, "pipe.dat", FileAccess::Read, f);
       }},
      {"a FIFO opened to write",
       [](Pc& pc) {
         DosFile f;
         return DosTryOpen(pc, "PIPE.DAT", FileAccess::Write, f);
       }},
      {"a FIFO created",
       [](Pc& pc) {
         DosFile f;
         return DosTryCreate(pc, "PIPE.DAT", f);
       }},
      {"a link to a device created",
       [](Pc& pc) {
         DosFile f;
         return DosTryCreate(pc, "null.out", f);
       }},
      {"a link to a device opened",
       [](Pc& pc) {
         DosFile f;
         return DosTryOpen(pc, "NULL.OUT", FileAccess::Read, f);
       }},
      {"a socket opened",
       [](Pc& pc) {
         DosFile f;
         return DosTryOpen(pc, "SOCK.DAT", FileAccess::ReadWrite, f);
       }},
  };
  for (const Case& c : cases) {
    std::function<int(Pc&)> step = c.step;
    int code = WithinSeconds([step] {
      // Stays -1 if the step never returns. A run that ends with a nonzero code gives 50 instead,
      // so a stop with error 5 does not pass for a returned ErrAccessDenied.
      int result = -1;
      ProgramRun run = RunDos([&](Pc& pc) { result = step(pc); });
      return run.exitCode == 0 ? result : 50;
    });
    EXPECT_EQ(code, ErrAccessDenied) << c.what;
  }
  // The lock of a run on such a name: one line, and the run ends at once.
  int code = WithinSeconds([] {
    ProgramRun run = RunDos([](Pc& pc) { DosLockPlace(pc, "PIPE.DAT", -1); });
    // A wrong message gives 60, so the single number checked below covers both the text and the
    // exit code.
    return run.err == "No lock on PIPE.DAT (not a regular file): nothing was changed\n" ? run.exitCode : 60;
  });
  EXPECT_EQ(code, ErrAccessDenied);
  ::close(sock);
}

}  // namespace
