// The standard streams and the end of a run: a failed write of standard output or of the
// console is the stop 101 before any file change is committed, an error report starts a
// line of its own, a stop at the very end still gives the exit code, and host errors map
// to the DOS code that fits them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/host_errors.h"
#include "platform/pc.h"
#include "tests/support/scratch.h"

namespace {

// Runs `body` with the given standard output and console streams; returns the exit code.
int RunOn(FILE* out, FILE* err, std::function<void(Pc&)> body, PcOptions options = {}) {
  options.out = out;
  options.err = err;
  return RunBodyWith(options, std::move(body));
}

// A stream every write to which fails as on a full disk.
struct FullStream {
  FullStream() : file(std::fopen("/dev/full", "w")) {}
  ~FullStream() {
    if (file != nullptr) std::fclose(file);
  }
  FullStream(const FullStream&) = delete;
  FullStream& operator=(const FullStream&) = delete;
  FILE* file;
};

void WriteOut(Pc& pc, const std::string& text) {
  DosFile out;
  DosCreate(pc, "", out);
  DosWriteText(pc, out, text);
}

void WriteNew(Pc& pc, const std::string& name, const std::string& text) {
  DosFile file;
  DosCreate(pc, name, file);
  DosWriteText(pc, file, text);
  DosClose(pc, file);
}

// ---------------------------------------------------------------- failed standard streams

struct CommitCase {
  const char* what;
  std::function<void(Pc&)> change;  // a change to a file, committed at its end
};

// Standard output on a full disk: the listing is lost, so the change that follows must
// not be committed and the run ends with 101, whatever commits it.
TEST(FailedStandardOutput, StopsWith101BeforeAFileChangeIsCommitted) {
  const CommitCase cases[] = {
      {"replace",
       [](Pc& pc) {
         WriteNew(pc, "new.$$$", "new");
         DosReplace(pc, "new.$$$", "TARGET.DAT");
       }},
      {"rename", [](Pc& pc) { DosRename(pc, "TARGET.DAT", "MOVED.DAT"); }},
      {"erase", [](Pc& pc) { DosErase(pc, "TARGET.DAT"); }},
      {"commit",
       [](Pc& pc) {
         DosFile f;
         DosOpen(pc, "TARGET.DAT", FileAccess::ReadWrite, f);
         DosCommit(pc, f);
         DosErase(pc, "TARGET.DAT");
       }},
      {"end of the program", [](Pc&) {}},
  };
  for (const CommitCase& c : cases) {
    ScratchDir dir;
    WriteFileText("TARGET.DAT", "old");
    FullStream full;
    CapturedStream err;
    std::function<void(Pc&)> change = c.change;
    int exitCode = RunOn(full.file, err.file, [change](Pc& pc) {
      WriteOut(pc, "Num  Name\r\n");  // buffered: nothing has failed yet
      change(pc);
    });
    EXPECT_EQ(exitCode, 101) << c.what;
    EXPECT_EQ(err.Text(), "Runtime error 101: disk write error\n") << c.what;
    EXPECT_EQ(ReadFileBytes("TARGET.DAT"), (Bytes{'o', 'l', 'd'})) << c.what;
    EXPECT_FALSE(FileExistsOnHost("MOVED.DAT")) << c.what;
  }
}

// DABBLER's picture to standard output: the close is where its loss shows.
TEST(FailedStandardOutput, ClosingStandardOutputChecksIt) {
  ScratchDir dir;
  FullStream full;
  CapturedStream err;
  int exitCode = RunOn(full.file, err.file, [](Pc& pc) {
    DosFile out;
    DosCreate(pc, "", out);
    DosWriteText(pc, out, "picture bytes");
    DosClose(pc, out);
    WriteNew(pc, "AFTER.DAT", "not reached");
  });
  EXPECT_EQ(exitCode, 101);
  EXPECT_EQ(err.Text(), "Runtime error 101: disk write error\n");
  EXPECT_FALSE(FileExistsOnHost("AFTER.DAT"));
}

TEST(FailedConsole, IsTheStop101AtTheWriteThatFails) {
  ScratchDir dir;
  FullStream full;
  CapturedStream out;
  int exitCode = RunOn(out.file, full.file, [](Pc& pc) {
    ConsoleWriteLine(pc, "Reading . . . ");
    WriteNew(pc, "AFTER.DAT", "not reached");
  });
  EXPECT_EQ(exitCode, 101);
  EXPECT_FALSE(FileExistsOnHost("AFTER.DAT"));
}

// ---------------------------------------------------------------- error lines

struct LineCase {
  const char* what;
  std::function<void(Pc&)> before;  // what the program wrote before it stops
  bool oneStream;                   // standard output and the console are one file
  std::string err;                  // what the console stream holds at the end
};

void StopWithError5(Pc& pc) { RunTimeError(pc, ErrAccessDenied, "PAL.TXT"); }

TEST(ErrorLines, StartOnALineOfTheirOwn) {
  const std::string line = "Runtime error 5: file access denied (PAL.TXT)\n";
  const LineCase cases[] = {
      {"open console line", [](Pc& pc) { ConsoleWrite(pc, "Colors: 16"); }, false, "Colors: 16\n" + line},
      {"a beep", [](Pc& pc) { ConsoleWrite(pc, "\a\n\a"); }, false, "\a\n\a\n" + line},
      {"a finished line", [](Pc& pc) { ConsoleWrite(pc, "Colors: 16\n"); }, false, "Colors: 16\n" + line},
      {"nothing", [](Pc&) {}, false, line},
      {"open output line on the same file", [](Pc& pc) { WriteOut(pc, "Num  "); }, true, "Num  \n" + line},
      {"open output line elsewhere", [](Pc& pc) { WriteOut(pc, "Num  "); }, false, line},
      {"finished output line on the same file", [](Pc& pc) { WriteOut(pc, "Num\r\n"); }, true, "Num\r\n" + line},
  };
  for (const LineCase& c : cases) {
    ScratchDir dir;
    CapturedStream out, err;
    std::function<void(Pc&)> before = c.before;
    int exitCode = RunOn(c.oneStream ? err.file : out.file, err.file, [before](Pc& pc) {
      before(pc);
      StopWithError5(pc);
    });
    EXPECT_EQ(exitCode, 5) << c.what;
    EXPECT_EQ(err.Text(), c.err) << c.what;
  }
}

TEST(ErrorLines, TheEndOfStandardInputIsReportedOnALineOfItsOwn) {
  ScratchDir dir;
  PcOptions options;
  options.video = "window";  // no window open: keys come from standard input, here empty
  ProgramRun run = RunDos(
      [](Pc& pc) {
        ConsoleWrite(pc, "Press any key ");
        ReadKeyCode(pc);
      },
      options);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Press any key \nStandard input ended while the program waits for a key\n");
}

// The platform's own stops end an unfinished console line first, as a run-time error does.
TEST(ErrorLines, ThePlatformsOwnStopsStartOnALineOfTheirOwn) {
  struct StopCase {
    const char* what;
    const char* video;
    std::function<void(Pc&)> stop;
    int exitCode;
    std::string line;
  };
  const StopCase cases[] = {
      {"script used up", "headless", [](Pc& pc) { ReadKeyCode(pc); }, 3,
       "Input script input.txt used up while the program waits for input\n"},
      {"drawing without graphics", "headless", [](Pc& pc) { ClearScreen(pc); }, 1,
       "Graphics error: ClearScreen without graphics mode\n"},
  };
  for (const StopCase& c : cases) {
    ScratchDir dir;
    WriteFileText("input.txt", "");
    PcOptions options;
    options.video = c.video;
    options.inputScript = "input.txt";
    std::function<void(Pc&)> stop = c.stop;
    ProgramRun run = RunDos(
        [stop](Pc& pc) {
          ConsoleWrite(pc, "Colors: 16");
          stop(pc);
        },
        options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(run.err, "Colors: 16\n" + c.line) << c.what;
  }
}

// ---------------------------------------------------------------- stops at the end

// A file left open until the end: its close is the last disk operation of the run.
void LeaveOpen(Pc& pc) {
  DosFile file;
  DosOpen(pc, "kept.dat", FileAccess::ReadWrite, file);
}

void StopInExitAction(Pc& pc, void*) { DosErase(pc, "NOTHING.DAT"); }

struct EndCase {
  const char* what;
  std::function<void(Pc&)> body;
  int failDiskOp;  // 0: no fault
  int exitCode;
  std::string err;
};

TEST(StopsAtTheEnd, GiveTheirNumberAsExitCode) {
  const EndCase cases[] = {
      {"the last close fails", LeaveOpen, 2, ErrWriteFault, "Runtime error 29: disk write fault (kept.dat)\n"},
      {"an exit action stops",
       [](Pc& pc) {
         SetExitAction(pc, ExitAction{StopInExitAction, nullptr});
       },
       0, ErrFileNotFound, "Runtime error 2: file not found (NOTHING.DAT)\n"},
      {"the first stop is the cause",
       [](Pc& pc) {
         LeaveOpen(pc);
         DosErase(pc, "NOTHING.DAT");
       },
       3, ErrFileNotFound,
       "Runtime error 2: file not found (NOTHING.DAT)\nRuntime error 29: disk write fault (kept.dat)\n"},
  };
  for (const EndCase& c : cases) {
    ScratchDir dir;
    WriteFileText("kept.dat", "data");
    PcOptions options;
    options.failDiskOp = c.failDiskOp;  // 1 opens kept.dat, 2 is the erase or the close
    options.failDiskError = ErrWriteFault;
    ProgramRun run = RunDos(c.body, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

// ---------------------------------------------------------------- host errors

struct MappingCase {
  int hostError;
  int other, read, write;  // the DOS code for an open or close, a read, a write
};

TEST(HostErrors, EachMapsToTheCodeThatFitsWhatFailed) {
  const MappingCase cases[] = {
      {EIO, ErrWriteFault, ErrReadFault, ErrWriteFault},
      {ENOSPC, ErrShortWrite, ErrShortWrite, ErrShortWrite},
      {EDQUOT, ErrShortWrite, ErrShortWrite, ErrShortWrite},
      {EPIPE, ErrGeneralFailure, ErrGeneralFailure, ErrShortWrite},
      {EBADF, ErrInvalidHandle, ErrAccessDenied, ErrAccessDenied},
      {ENOENT, ErrFileNotFound, ErrFileNotFound, ErrShortWrite},
      {ENOTDIR, ErrPathNotFound, ErrPathNotFound, ErrShortWrite},
      {EMFILE, ErrTooManyOpenFiles, ErrTooManyOpenFiles, ErrShortWrite},
      {EACCES, ErrAccessDenied, ErrAccessDenied, ErrAccessDenied},
      {EROFS, ErrAccessDenied, ErrAccessDenied, ErrAccessDenied},
      {EXDEV, ErrNotSameDevice, ErrNotSameDevice, ErrShortWrite},
      {ENXIO, ErrGeneralFailure, ErrGeneralFailure, ErrShortWrite},
  };
  for (const MappingCase& c : cases) {
    EXPECT_EQ(MapHostError(c.hostError), c.other) << std::strerror(c.hostError);
    EXPECT_EQ(MapReadError(c.hostError), c.read) << std::strerror(c.hostError);
    EXPECT_EQ(MapWriteError(c.hostError), c.write) << std::strerror(c.hostError);
  }
}

TEST(HostErrors, FaultsHaveTheirOwnWords) {
  for (auto [code, text] : {std::pair{ErrWriteFault, "disk write fault"}, std::pair{ErrReadFault, "disk read fault"},
                            std::pair{ErrGeneralFailure, "general failure"}}) {
    CapturedStream out, err;
    const int stop = code;
    EXPECT_EQ(RunOn(out.file, err.file, [stop](Pc& pc) { RunTimeError(pc, stop, "x.dat"); }), code);
    EXPECT_EQ(err.Text(), "Runtime error " + std::to_string(code) + ": " + text + " (x.dat)\n");
  }
}

}  // namespace
