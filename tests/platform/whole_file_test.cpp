// Files written whole through the disk layer: the old file stays until the close, and the
// file put in its place is still the user's file (mode, owner, group, links); temporary
// files never take over a name, and a killed writer's leftovers go; one writer at a time.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "platform/pc.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;  // Debian's "nobody" and "nogroup"

// Create, write and close are one whole cycle, and the new text stands under the name only after
// the close. A step that fails ends the run with its runtime error, so callers judge the outcome
// by the run's exit code.
void WriteWhole(Pc& pc, const std::string& name, const std::string& text) {
  DosFile file;
  DosCreate(pc, name, file);
  DosWriteText(pc, file, text);
  DosClose(pc, file);
}

// The directory iterator gives entries in no fixed order, so they are sorted here. The order is by
// byte: dot files, then upper case, then lower case. Expected lists must be written that way, for
// example "DANGLING.DAT", "RESOURCE.002", "game". Dot files are listed too, which is how a
// leftover temporary file or journal shows up.
std::vector<std::string> Listing(const std::string& directory = ".") {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const std::string& path) {
  Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

struct stat Stat(const std::string& path) {
  struct stat info {};
  // lstat describes a symbolic link itself and not its target, so a caller can tell a regular file
  // from a link to one. When the call fails, the failure is recorded and a zeroed struct is
  // returned.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Runs `body` in a child process as user and group `id` (the test runs as the superuser,
// whom no permission stops); returns the child's exit code.
int RunAs(uid_t id, const std::function<void()>& body) {
  pid_t pid = ::fork();
  // The child leaves by _exit on each path. If it returned, it would go on with the parent's tests
  // and run its destructors. Expectations that fail in the child do not reach the parent either,
  // so bodies report through exit codes.
  if (pid == 0) {
    // The groups go first and the user last, because after setuid to an ordinary user the process
    // may no longer change its groups. Code 99 tells a failed switch from the codes of the body.
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(99);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives 100 plus the signal's number, so SIGKILL (9) comes back as 109
  // and cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(WholeFile, TheOldFileStaysUntilTheCloseAndAStopLeavesIt) {
  ScratchDir dir;
  WriteFileText("PIC.DAT", "old");
  ProgramRun run = RunDos([](Pc& pc) {
    DosFile file;
    DosCreate(pc, "pic.dat", file);
    DosWriteText(pc, file, "new, longer");
    EXPECT_EQ(Text("PIC.DAT"), "old");
    // The open handle sees the new contents, the 11 bytes of "new, longer", while the name on the
    // host still gives the old ones.
    EXPECT_EQ(DosFileSize(pc, file), 11u);
    // Seeking back and writing one byte changes the pending contents before they go in place:
    // "new, longer" becomes "New, longer".
    DosSeek(pc, file, 0);
    DosWriteText(pc, file, "N");
    DosClose(pc, file);
    EXPECT_EQ(Text("PIC.DAT"), "New, longer");
    // The second create is never closed. The run-time error ends the run with "half" pending, and
    // that text must neither replace the file nor stay behind under another name.
    DosCreate(pc, "PIC.DAT", file);
    DosWriteText(pc, file, "half");
    RunTimeError(pc, ErrShortWrite, "PIC.DAT");  // a stop before the close
  });
  EXPECT_EQ(run.exitCode, ErrShortWrite);
  EXPECT_EQ(Text("PIC.DAT"), "New, longer");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"PIC.DAT"}));
}

TEST(WholeFile, AReplacementKeepsPermissionBitsOwnerAndGroup) {
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  const Case cases[] = {{0600, 0, 0}, {0664, 0, Nobody}, {0640, Nobody, Nobody}, {0604, 1234, 4321}, {02775, 0, 4321}};
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileText("LIB.DAT", "old");
    // The owner is set before the mode, because on Linux chown clears the set-group-ID bit of a
    // group-executable file, even for the superuser. The other order would spoil the 02775 case.
    ASSERT_EQ(::chown("LIB.DAT", c.owner, c.group), 0) << "the test runs as the superuser";
    ASSERT_EQ(::chmod("LIB.DAT", c.mode), 0);
    ProgramRun run = RunDos([](Pc& pc) { WriteWhole(pc, "lib.dat", "new"); });
    // to_string prints the mode in decimal, so 0600 appears in a failure message as 384.
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " owner " + std::to_string(c.owner));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Text("LIB.DAT"), "new");
    struct stat info = Stat("LIB.DAT");
    // The mask 07777 drops the file type but keeps the set-ID and sticky bits along with the nine
    // permission bits, so the 2 of 02775 is compared as well.
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
  }
}

TEST(WholeFile, ALinkIsFollowedTheFileItNamesReplacedAndTheLinkStays) {
  ScratchDir dir;
  fs::create_directories("game/data");
  WriteFileText("game/data/RESOURCE.002", "old");
  // A relative link is resolved from the directory it lies in. RESOURCE.002 leads to game/hop,
  // whose "data/RESOURCE.002" counts from game, so the file replaced is game/data/RESOURCE.002.
  fs::create_symlink("data/RESOURCE.002", "game/hop");  // a relative link to a link
  fs::create_symlink("game/hop", "RESOURCE.002");
  fs::create_symlink("nowhere/x", "DANGLING.DAT");
  ProgramRun run = RunDos([](Pc& pc) {
    WriteWhole(pc, "resource.002", "new");
    DosFile file;
    // DosTryCreate hands the error back instead of ending the run, so the run can still finish
    // with exit code 0.
    EXPECT_EQ(DosTryCreate(pc, "dangling.dat", file), ErrPathNotFound);  // its directory is not there
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink("RESOURCE.002"));
  EXPECT_TRUE(fs::is_symlink("game/hop"));
  EXPECT_EQ(Text("game/data/RESOURCE.002"), "new");
  // Both directories are listed, so a temporary file left beside the target or beside the link
  // would show.
  EXPECT_EQ(Listing("game/data"), (std::vector<std::string>{"RESOURCE.002"}));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"DANGLING.DAT", "RESOURCE.002", "game"}));
}

TEST(WholeFile, AFileWithOtherHardLinksIsRewrittenInPlace) {
  ScratchDir dir;
  WriteFileText("A.DAT", "old contents");
  // A rename would put a new file at A.DAT and leave B.DAT with the old contents. With two names
  // on one inode the bytes must be written over, so the inode number and the link count stay.
  // "new" is shorter than "old contents", so the old tail must be cut off too.
  fs::create_hard_link("A.DAT", "B.DAT");
  const ino_t inode = Stat("A.DAT").st_ino;
  ProgramRun run = RunDos([](Pc& pc) { WriteWhole(pc, "a.dat", "new"); });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Text("A.DAT"), "new");
  EXPECT_EQ(Text("B.DAT"), "new");
  EXPECT_EQ(Stat("A.DAT").st_ino, inode);
  EXPECT_EQ(Stat("A.DAT").st_nlink, 2u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"A.DAT", "B.DAT"}));
}

TEST(WholeFile, AFileThatHoldsTheNewBytesAlreadyIsLeftAsItIs) {
  struct Case {
    const char* written;
    bool replaced;
  };
  // The same bytes; as many other ones; one byte more.
  const Case cases[] = {{"same text", false}, {"Same text", true}, {"same text!", true}};
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileText("PAL.TXT", "same text");
    // Both times are set far back, so any write to the file shows in its modification time however
    // coarse the file system's clock is.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "PAL.TXT", past, 0), 0);
    const ino_t inode = Stat("PAL.TXT").st_ino;
    ProgramRun run = RunDos([&](Pc& pc) { WriteWhole(pc, "pal.txt", c.written); });
    SCOPED_TRACE(c.written);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Text("PAL.TXT"), c.written);
    // The comparison works in both directions: the inode must differ when the bytes differ and
    // must be the same when they do not. The old file exists until the new one takes its name, so
    // the two cannot share a number.
    EXPECT_EQ(Stat("PAL.TXT").st_ino != inode, c.replaced);
    EXPECT_EQ(Stat("PAL.TXT").st_mtim.tv_sec != past[1].tv_sec, c.replaced);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"PAL.TXT"}));
  }
}

TEST(WholeFile, TheTemporaryNameFitsEvenTheLongestName) {
  ScratchDir dir;
  // A name of 255 bytes is the longest that common Linux file systems accept. A temporary name
  // made by adding to it would be refused, so the writer has to shorten the part it takes from the
  // name.
  const std::string longest(255, 'P');
  WriteFileText(longest, "old");
  ProgramRun run = RunDos([&](Pc& pc) { WriteWhole(pc, longest, "new"); });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Text(longest), "new");
  EXPECT_EQ(Listing(), (std::vector<std::string>{longest}));
}

TEST(WholeFile, LeftoversOfAKilledWriterGoAndAWritersOwnStays) {
  ScratchDir dir;
  WriteFileText("PIC.DAT", "old");
  // A temporary name ends in exactly six characters after ".kro-". "AbC123" and "Live01" have six;
  // "toolong" has seven, so that file is not taken for a leftover.
  WriteFileText(".PIC.DAT.kro-AbC123", "left by a killed run");
  WriteFileText(".PIC.DAT.kro-Live01", "another writer's, in the making");
  WriteFileText(".PIC.DAT.kro-toolong", "not a temporary name");
  WriteFileText("PIC.DAT.$$$", "the user's own");
  int live = ::open(".PIC.DAT.kro-Live01", O_RDONLY);
  // A lock held on the file marks its writer as alive. AbC123 has the same form of name but no
  // lock, so it is removed while Live01 stays.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  ProgramRun run = RunDos([](Pc& pc) { WriteWhole(pc, "PIC.DAT", "new"); });
  ::close(live);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Text("PIC.DAT"), "new");
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{".PIC.DAT.kro-Live01", ".PIC.DAT.kro-toolong", "PIC.DAT", "PIC.DAT.$$$"}));
  EXPECT_EQ(Text("PIC.DAT.$$$"), "the user's own");
}

TEST(WholeFile, WithoutRoomBesideItNothingIsWrittenAndTheRunSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;  // the superuser's directory: nobody may make files in it, not even a journal
  WriteFileText("PIC.DAT", "old contents");
  // Nobody owns PIC.DAT and may write to it, but the directory belongs to the superuser, so no
  // temporary file or journal can be made beside it.
  ASSERT_EQ(::chown("PIC.DAT", Nobody, Nobody), 0);
  WriteFileText("ROOTS.DAT", "old");
  ASSERT_EQ(::chmod("ROOTS.DAT", 0666), 0);  // anyone may write it, its owner cannot be given
  int code = RunAs(Nobody, [] {
    ProgramRun run = RunDos([](Pc& pc) {
      DosFile file;
      for (const char* name : {"pic.dat", "roots.dat"}) {
        // Creating over a file that exists succeeds here, because the file itself may be written.
        // Discarding drops the pending text, so neither file changes.
        if (DosTryCreate(pc, name, file) != DosOk) Halt(pc, 6);
        DosWriteText(pc, file, "new");
        DosDiscard(pc, file);
      }
      if (DosTryCreate(pc, "NEW.DAT", file) != ErrAccessDenied) Halt(pc, 7);  // no file can be made here
      // A create of this same name went through in the loop above, so the refusal comes from a
      // later step. The message gives the name as the program spelled it, "roots.dat", not as it
      // is on disk.
      WriteWhole(pc, "roots.dat", "new too");
    });
    ::_exit(run.exitCode == ErrAccessDenied && run.err == "Runtime error 5: file access denied (roots.dat)\n"
                ? 0
                : run.exitCode);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Text("PIC.DAT"), "old contents");
  EXPECT_EQ(Text("ROOTS.DAT"), "old");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"PIC.DAT", "ROOTS.DAT"}));
}

TEST(WholeFile, AnOwnerThatCannotBeKeptMeansARewriteInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);  // room for nobody's temporary file
  WriteFileText("SHARED.DAT", "old contents");
  // Nobody may write the file only through its group. A file that nobody makes belongs to nobody,
  // and an ordinary user cannot give it to user 0, so replacing it would change the owner. Writing
  // over the contents keeps owner, group and mode.
  ASSERT_EQ(::chown("SHARED.DAT", 0, Nobody), 0);
  ASSERT_EQ(::chmod("SHARED.DAT", 0664), 0);  // the group may write it
  int code = RunAs(Nobody, [] { ::_exit(RunDos([](Pc& pc) { WriteWhole(pc, "SHARED.DAT", "new"); }).exitCode); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Text("SHARED.DAT"), "new");
  struct stat info = Stat("SHARED.DAT");
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, Nobody);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"SHARED.DAT"}));
}

TEST(WholeFile, AFailureAtAnyStepLeavesTheOldFileAndNothingBeside) {
  // Each pass makes one later disk operation fail, starting with the first. The loop ends with the
  // pass whose number lies beyond the last operation, because that run meets no failure and exits
  // with 0.
  for (int fail = 1;; ++fail) {
    ScratchDir dir;
    WriteFileText("PIC.DAT", "old");
    PcOptions options;
    options.failDiskOp = fail;
    options.failDiskError = ErrShortWrite;
    ProgramRun run = RunDos([](Pc& pc) { WriteWhole(pc, "PIC.DAT", "new"); }, options);
    SCOPED_TRACE("failing operation " + std::to_string(fail));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"PIC.DAT"}));
    if (run.exitCode == 0) {
      EXPECT_EQ(Text("PIC.DAT"), "new");
      // With five operations at least, failures 1 to 5 are met and 6 is the earliest number that
      // lets the run succeed.
      EXPECT_GE(fail, 6);  // create, write, close, the temporary file's write, its rename
      break;
    }
    EXPECT_EQ(run.exitCode, ErrShortWrite);
    EXPECT_EQ(Text("PIC.DAT"), "old");
    // This bound ends the loop should the run never succeed.
    ASSERT_LT(fail, 20);
  }
}

TEST(WholeFile, AFailureAtAnyStepOfARewriteInPlaceLeavesTheOldFileAndNothingBeside) {
  // Longer: the new end is written first and cut off again when a later step fails.
  for (const char* content : {"new contents, longer than the old", "new"}) {
    int failures = 0;
    for (int fail = 1;; ++fail) {
      ScratchDir dir;
      WriteFileText("PIC.DAT", "old contents");
      // The second name makes the writer take the way in place instead of the rename, and it
      // serves below to read the same inode independently of PIC.DAT.
      fs::create_hard_link("PIC.DAT", "PIC.LNK");
      PcOptions options;
      options.failDiskOp = fail;
      options.failDiskError = ErrShortWrite;
      ProgramRun run = RunDos([content](Pc& pc) { WriteWhole(pc, "PIC.DAT", content); }, options);
      SCOPED_TRACE(std::string(content) + ", failing operation " + std::to_string(fail));
      EXPECT_EQ(Listing(), (std::vector<std::string>{"PIC.DAT", "PIC.LNK"}));
      EXPECT_EQ(Stat("PIC.DAT").st_nlink, 2u);
      if (run.exitCode == 0) {
        // Reading through the other name shows that the new bytes reached the shared inode, which
        // a replacement under PIC.DAT alone would not do.
        EXPECT_EQ(Text("PIC.LNK"), content);
        break;
      }
      ++failures;
      EXPECT_EQ(run.exitCode, ErrShortWrite);
      EXPECT_EQ(Text("PIC.LNK"), "old contents");
      ASSERT_LT(fail, 20);
    }
    EXPECT_GE(failures, 5);  // create, write, close, after the journal, after the new end
  }
}

TEST(Lock, ASecondWriterWaitsUntilTheFirstHasEnded) {
  ScratchDir dir;
  fs::create_directories("lib");
  fs::create_symlink("lib/RESOURCE.002", "resource.002");  // the lock is where the file lies
  // No RESOURCE.002 exists in lib, so the link leads to a name without a file and the directory
  // stands in for it as the thing to lock. Holding lib's lock here is therefore enough to keep the
  // run out.
  int held = ::open("lib", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ProgramRun busy = RunDos([](Pc& pc) {
    if (DosLockPlace(pc, "RESOURCE.002", 50)) Halt(pc, 1);
  });
  EXPECT_EQ(busy.exitCode, 0);
  ::close(held);
  ProgramRun free = RunDos([](Pc& pc) {
    if (!DosLockPlace(pc, "RESOURCE.002", 0)) Halt(pc, 1);
    // flock locks belong to an open file description, so this second open competes with the run's
    // own lock even within one process. LOCK_NB makes it fail at once instead of waiting.
    int other = ::open("lib", O_RDONLY | O_DIRECTORY);
    bool excluded = ::flock(other, LOCK_EX | LOCK_NB) != 0;
    ::close(other);
    if (!excluded) Halt(pc, 2);
  });
  EXPECT_EQ(free.exitCode, 0);
  // The end of the run let it go.
  int after = ::open("lib", O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(::flock(after, LOCK_EX | LOCK_NB), 0);
  ::close(after);
}

// True when another open of `path` cannot take its lock: some run holds it.
bool LockedByARun(const std::string& path) {
  // A path that cannot be opened counts as not held. If the trial lock is granted, closing the
  // descriptor gives it up again, so the check leaves no lock behind.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST(Lock, EveryWayToTheFileMeetsOneLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  fs::create_directories("a");
  fs::create_directories("b");
  fs::create_directories("drop");
  WriteFileText("a/RESOURCE.002", "library");
  // All the names lead to one inode, and the lock has to be on that inode. Locks on the
  // directories would differ between a, b and drop, and two runs could each believe they were
  // alone.
  fs::create_hard_link("a/RESOURCE.002", "b/resource.002");  // one file in two directories
  fs::create_symlink("a/RESOURCE.002", "link.002");
  fs::create_hard_link("a/RESOURCE.002", "drop/resource.002");
  ASSERT_EQ(::chmod("a/RESOURCE.002", 0666), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  // Without read permission the directory cannot be listed, so a name there cannot be matched
  // regardless of case. The path tried below is therefore spelled exactly as on disk, unlike the
  // other two.
  ASSERT_EQ(::chmod("drop", 0733), 0);  // others may write and enter it, not read it
  int held = ::open("a/RESOURCE.002", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as another run holding it would
  const char* ways[] = {"b/RESOURCE.002", "LINK.002", "drop/resource.002"};
  for (const char* way : ways) {
    // Each child is an ordinary user, so the permissions set above count. Taking the lock is the
    // failure here: the child halts with 1, which RunAs passes back.
    int code = RunAs(Nobody, [way] {
      ProgramRun run = RunDos([way](Pc& pc) {
        if (DosLockPlace(pc, way, 60)) Halt(pc, 1);
      });
      ::_exit(run.exitCode);
    });
    EXPECT_EQ(code, 0) << way << " was locked although another run held the file";
  }
  ::close(held);
  for (const char* way : ways) {
    int code = RunAs(Nobody, [way] {
      ProgramRun run = RunDos([](Pc& pc) {
        if (!DosLockPlace(pc, "a/resource.002", 0)) Halt(pc, 1);
      });
      (void)way;
      ::_exit(run.exitCode);
    });
    EXPECT_EQ(code, 0) << "free again";
  }
}

TEST(Lock, ANewFileTakesTheLockOnAndSoDoesEveryReplacement) {
  ScratchDir dir;
  ProgramRun run = RunDos([](Pc& pc) {
    if (!DosLockPlace(pc, "RESOURCE.002", 0)) Halt(pc, 1);  // no file yet: its directory
    if (!LockedByARun(".")) Halt(pc, 2);
    // The lock was taken on the directory, but once the file exists other runs look for the lock
    // on the file. The new file must therefore be locked as well.
    WriteWhole(pc, "RESOURCE.002", "first");
    if (!LockedByARun("RESOURCE.002")) Halt(pc, 3);
    // A rename puts another inode under the name. A lock left on the old inode would guard nothing
    // that a later open can reach, so the replacement must carry its own.
    WriteWhole(pc, "RESOURCE.002", "second, put in place by a rename");
    if (!LockedByARun("RESOURCE.002")) Halt(pc, 4);
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(LockedByARun("RESOURCE.002"));
  EXPECT_EQ(Text("RESOURCE.002"), "second, put in place by a rename");
}

TEST(Lock, WhereNoLockCanBeHadTheRunSaysSoAndStops) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  fs::create_directories("drop");
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  // Mode 0733 lets others make files in the directory but not open it for reading, and a lock
  // needs an open descriptor. The write alone would succeed, so only the refused lock can stop the
  // run.
  ASSERT_EQ(::chmod("drop", 0733), 0);  // no file yet, and the directory cannot be opened
  int code = RunAs(Nobody, [] {
    ProgramRun run = RunDos([](Pc& pc) {
      // This call has to end the run itself. If it came back, the next line would make the file,
      // and the last check of the test would find it.
      DosLockPlace(pc, "drop/resource.002", -1);
      WriteWhole(pc, "drop/resource.002", "made unlocked");
    });
    // The whole message is compared, and code 50 stands for a wrong text, so it cannot be confused
    // with a wrong exit code.
    const bool said = run.err ==
                      "No lock on drop/resource.002 (opening the directory to lock it (there is no file yet): "
                      "Permission denied): nothing was changed\n";
    ::_exit(said ? run.exitCode : 50);
  });
  EXPECT_EQ(code, ErrAccessDenied);
  EXPECT_FALSE(FileExistsOnHost("drop/resource.002"));
}

TEST(Links, InASharedStickyDirectoryOnlyTheUsersOrTheOwnersLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to own links of others";
  struct Case {
    mode_t directoryMode;
    uid_t directoryOwner, linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {01777, 0, Nobody, false},      // planted by another user: refused
      {01777, 0, 0, true},            // the user's own link
      {01777, Nobody, Nobody, true},  // the directory owner's link
      {0777, 0, Nobody, true},        // not sticky: the rule does not apply
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    fs::create_directories("S");
    WriteFileText("secret", "private");
    ASSERT_EQ(::chmod("secret", 0600), 0);
    ASSERT_EQ(::chown("S", c.directoryOwner, 0), 0);
    ASSERT_EQ(::chmod("S", c.directoryMode), 0);
    fs::create_symlink("../secret", "S/OUT.DAT");
    // lchown changes the owner of the link itself, while chown would follow it and change the
    // secret file.
    ASSERT_EQ(::lchown("S/OUT.DAT", c.linkOwner, c.linkOwner), 0);
    SCOPED_TRACE("directory " + std::to_string(c.directoryMode) + " of " + std::to_string(c.directoryOwner) +
                 ", link of " + std::to_string(c.linkOwner));
    // Three ways to the file are tried in turn: a whole write, an open for reading and writing,
    // and the host writer. Where the link is followed, the secret goes from "private" to
    // "written", then "Written", then "host". Where it is refused, each way must fail on its own.
    ProgramRun created = RunDos([](Pc& pc) { WriteWhole(pc, "S/OUT.DAT", "written"); });
    ProgramRun opened = RunDos([](Pc& pc) {
      DosFile f;
      DosOpen(pc, "S/out.dat", FileAccess::ReadWrite, f);
      DosBlockWrite(pc, f, "W", 1);
      DosClose(pc, f);
    });
    std::string why;
    const int host = WriteHostFileWhole("S/OUT.DAT", reinterpret_cast<const uint8_t*>("host"), 4, why);
    EXPECT_TRUE(fs::is_symlink("S/OUT.DAT"));
    if (c.followed) {
      EXPECT_EQ(created.exitCode, 0) << created.err;
      EXPECT_EQ(opened.exitCode, 0) << opened.err;
      EXPECT_EQ(host, 0) << why;
      EXPECT_EQ(Text("secret"), "host");
    } else {
      EXPECT_EQ(created.err, "Runtime error 5: file access denied (S/OUT.DAT)\n");
      EXPECT_EQ(opened.err, "Runtime error 5: file access denied (S/out.dat)\n");
      EXPECT_EQ(host, ErrAccessDenied);
      EXPECT_EQ(why, "S/OUT.DAT: a link of another user in a shared directory");
      EXPECT_EQ(Text("secret"), "private");
      EXPECT_EQ(Listing("S"), (std::vector<std::string>{"OUT.DAT"}));
    }
  }
}

TEST(FreshFile, ALinkAtTheNameIsReplacedByAFileOfItsOwn) {
  ScratchDir dir;
  WriteFileText("RESOURCE.002", "the library");
  ASSERT_EQ(::chmod("RESOURCE.002", 0640), 0);
  WriteFileText("elsewhere", "someone's file");
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a hard link to the library", [] { fs::create_hard_link("RESOURCE.002", "RESOURCE.BAK"); }},
      {"a symbolic link to the library", [] { fs::create_symlink("RESOURCE.002", "RESOURCE.BAK"); }},
      {"a symbolic link elsewhere", [] { fs::create_symlink("elsewhere", "RESOURCE.BAK"); }},
      {"a dangling link", [] { fs::create_symlink("nowhere/at/all", "RESOURCE.BAK"); }},
      {"a file of its own", [] { WriteFileText("RESOURCE.BAK", "an old backup"); }},
  };
  for (const Case& c : cases) {
    // Each case puts something different at the backup's name. The name must be free at this
    // point, since making a link fails on an existing name; the remove at the end of the loop sees
    // to that.
    c.plant();
    ProgramRun run = RunDos([](Pc& pc) {
      DosRequireReplaceable(pc, "resource.bak");
      DosFile file;
      // A fresh create must not follow or write through what lies at the name, unlike a plain
      // create, which follows links. Otherwise a backup linked to the library would overwrite the
      // file it is meant to save.
      DosCreateFresh(pc, "resource.bak", "resource.002", file);
      DosWriteText(pc, file, "the backup");
      DosClose(pc, file);
    });
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Text("RESOURCE.002"), "the library");
    EXPECT_EQ(Text("elsewhere"), "someone's file");
    EXPECT_EQ(Text("RESOURCE.BAK"), "the backup");
    struct stat backup = Stat("RESOURCE.BAK");
    EXPECT_TRUE(S_ISREG(backup.st_mode));
    EXPECT_EQ(backup.st_nlink, 1u);
    // A count of 1 shows that the planted hard link was taken off the library, and the unchanged
    // text above shows that nothing was written through it.
    EXPECT_EQ(Stat("RESOURCE.002").st_nlink, 1u);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"RESOURCE.002", "RESOURCE.BAK", "elsewhere"}));
    fs::remove("RESOURCE.BAK");
  }
  // A FIFO there is refused before anything is made.
  ASSERT_EQ(::mkfifo("RESOURCE.BAK", 0666), 0);
  ProgramRun fifo = RunDos([](Pc& pc) { DosRequireReplaceable(pc, "resource.bak"); });
  EXPECT_EQ(fifo.err, "Runtime error 5: file access denied (resource.bak)\n");
}

TEST(HostWriter, PutsAFileInPlaceWholeWithoutTheMachine) {
  ScratchDir dir;
  const std::string longest(255, 'G');
  WriteFileText(longest, "old");
  ASSERT_EQ(::chmod(longest.c_str(), 0600), 0);
  fs::create_symlink(longest, "rose.gif");
  WriteFileText(".rose.gif.kro-Left00", "a killed writer's");  // (this name's leftovers go by the target)
  // The temporary name has room for 255 bytes: one for the leading dot, 5 for ".kro-" and 6 for
  // the ending. That leaves 243 of the target's name, and 1 + 243 + 5 + 6 is 255 again.
  const std::string prefix = "." + longest.substr(0, 255 - 1 - 5 - 6) + ".kro-";
  WriteFileText(prefix + "Left01", "a killed writer's");
  std::string why;
  const std::string gif = "GIF87a...";
  EXPECT_EQ(WriteHostFileWhole("rose.gif", reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), why), 0) << why;
  EXPECT_EQ(why, "");
  EXPECT_TRUE(fs::is_symlink("rose.gif"));
  EXPECT_EQ(Text(longest), gif);
  EXPECT_EQ(Stat(longest).st_mode & 07777, 0600u);
  // Left01 is gone because its name was built from the target. Left00 was built from the link's
  // name, so it stays.
  EXPECT_EQ(Listing(), (std::vector<std::string>{".rose.gif.kro-Left00", longest, "rose.gif"}));
  ASSERT_EQ(::mkfifo("pipe.gif", 0666), 0);
  EXPECT_EQ(WriteHostFileWhole("pipe.gif", reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), why),
            ErrAccessDenied);
  EXPECT_EQ(why, "pipe.gif: not a regular file");
  EXPECT_EQ(WriteHostFileWhole("no/such/dir/x.gif", reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), why),
            ErrPathNotFound);
}

// Runs `body` in a child killed at its disk operation `killAt`; true when it was killed.
bool KilledAt(int killAt, const std::function<void(Pc&)>& body) {
  pid_t pid = ::fork();
  // The variable is set in the child only, so later runs in the parent are not killed.
  if (pid == 0) {
    ::setenv("KRO_KILL_AT_OP", std::to_string(killAt).c_str(), 1);
    ::_exit(RunDos(body).exitCode);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only death by SIGKILL counts. An ordinary exit, whatever its code, gives false, which the
  // loops below take to mean that the run ended before reaching that operation.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::string ReadThroughTheDisk(const std::string& name) {
  std::string text;
  ProgramRun run = RunDos([&](Pc& pc) {
    DosFile file;
    DosOpen(pc, name, FileAccess::Read, file);
    // At most 256 bytes are returned, which is enough for the short texts of these tests; anything
    // longer would be cut. Opening for reading is already enough to make the disk layer deal with
    // a journal.
    char buffer[256];
    text.assign(buffer, DosRead(pc, file, buffer, sizeof buffer));
    DosClose(pc, file);
  });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return text;
}

// The name is a dot, the file's own name and ".kro-journal". It fits only A.DAT, so the tests
// below must write the file under that name.
constexpr const char* JournalName = ".A.DAT.kro-journal";

// True when files here keep user extended attributes (ext4 does; tmpfs only lately).
bool KeepsUserAttributes() {
  WriteFileText("probe", "");
  const bool kept = ::setxattr("probe", "user.probe", "1", 1, 0) == 0;
  fs::remove("probe");
  return kept;
}

TEST(Journal, ARewriteInPlaceKilledAnywhereIsTheOldOrTheNewFileToTheNextRun) {
  const char* const contents[] = {"new, and a good deal longer than the old contents", "short"};
  // The next run reaches the file through a link to the name it was written by, or through
  // its other hard link in another directory (which the file's attribute leads to the journal).
  const char* const ways[] = {"c.lnk", "other/b.dat"};
  for (const char* way : ways) {
    for (const char* content : contents) {
      int killed = 0, finished = 0;
      for (int n = 1;; ++n) {
        ScratchDir dir;
        // Without user attributes the other hard link cannot lead to the journal. Leaving the loop
        // with killed still 0 makes the check after it report this way as not tried.
        if (std::string(way) == "other/b.dat" && !KeepsUserAttributes()) break;
        WriteFileText("A.DAT", "old contents");
        fs::create_directories("other");
        fs::create_hard_link("A.DAT", "other/B.DAT");  // so the file is written over where it lies
        fs::create_symlink("A.DAT", "C.LNK");
        const std::vector<std::string> files{"A.DAT", "C.LNK", "other"};
        SCOPED_TRACE(std::string(way) + ", " + content + ", killed at operation " + std::to_string(n));
        if (!KilledAt(n, [content](Pc& pc) { WriteWhole(pc, "A.DAT", content); })) {
          EXPECT_EQ(Text("A.DAT"), content);
          EXPECT_EQ(Listing(), files);
          break;
        }
        ++killed;
        // The journal marks the point of no return. If the kill came before it, the next run must
        // see the old contents; if it came after, the next run must complete the new ones, however
        // much of the file was already written.
        const bool pending = FileExistsOnHost(JournalName);
        if (!pending) {
          EXPECT_EQ(Text("A.DAT"), "old contents") << "without a journal the file is untouched";
        }
        const std::string seen = ReadThroughTheDisk(way);
        EXPECT_EQ(seen, pending ? content : "old contents");
        EXPECT_EQ(Text("A.DAT"), seen);
        EXPECT_FALSE(FileExistsOnHost(JournalName));
        // Adds 1 for each kill that left a journal, so the check below proves that recovery really
        // took place and not only kills before it.
        finished += pending;
        ProgramRun again = RunDos([content](Pc& pc) { WriteWhole(pc, "A.DAT", content); });
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(Text("other/B.DAT"), content);
        EXPECT_EQ(Listing(), files) << "a whole run clears what a killed one left";
        ASSERT_LT(n, 40);
      }
      if (killed == 0) {
        std::cout << "no user attributes here: " << way << " not tried\n";
        continue;
      }
      EXPECT_GE(killed, 4);
      EXPECT_GE(finished, 2) << "kills after the journal was made";
      std::cout << "rewrite in place to " << std::strlen(content) << " bytes, read through " << way << ": " << killed
                << " kill points, " << finished << " finished from the journal\n";
    }
  }
}

TEST(Journal, OnlyAWholeJournalOfTheFileAsItIsAndOfAWriterWhoMayIsActedOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to own a journal of another user";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* seen;  // the file as the next run finds it
    bool journalStays;
  };
  const Case cases[] = {
      {"a whole journal", [] {}, "the new contents", false},
      {"cut short by one byte", [] { ASSERT_EQ(::truncate(JournalName, off_t(fs::file_size(JournalName) - 1)), 0); },
       "old contents", false},
      {"one byte changed",
       [] {
         Bytes bytes = ReadFileBytes(JournalName);
         // One flipped bit leaves the length as it was, so the check of the journal cannot rest on
         // its size alone.
         bytes[bytes.size() - 12] ^= 1;
         WriteFileBytes(JournalName, bytes);
       },
       "old contents", false},
      {"the file replaced since",
       [] {
         fs::remove("B.DAT");
         WriteFileText("A.DAT.new", "old contents");
         // The new A.DAT has the same text but another inode, so equal contents are not enough:
         // the journal belongs to the file it was made for.
         fs::rename("A.DAT.new", "A.DAT");
       },
       "old contents", false},
      {"made by a user who may not write the file",
       [] {
         ASSERT_EQ(::chmod("A.DAT", 0644), 0);
         // The journal now belongs to nobody, while mode 0644 lets only the owner write A.DAT.
         // Acting on it would let its maker change a file they may not write, so it is ignored and
         // left where it is.
         ASSERT_EQ(::chown(JournalName, Nobody, Nobody), 0);
       },
       "old contents", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileText("A.DAT", "old contents");
    fs::create_hard_link("A.DAT", "B.DAT");
    // The first kill point after which the journal is there: the file is still the old one.
    for (int n = 1; !FileExistsOnHost(JournalName); ++n) {
      ASSERT_TRUE(KilledAt(n, [](Pc& pc) { WriteWhole(pc, "A.DAT", "the new contents"); }));
      ASSERT_EQ(Text("A.DAT"), "old contents");
    }
    SCOPED_TRACE(c.what);
    c.spoil();
    EXPECT_EQ(ReadThroughTheDisk("A.DAT"), c.seen);
    EXPECT_EQ(FileExistsOnHost(JournalName), c.journalStays);
  }
}

TEST(Journal, OnAFullDiskARewriteInPlaceChangesNothingReservedOrNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to mount a small disk";
  ScratchDir dir;
  fs::create_directories("F");
  if (::mount("tmpfs", "F", "tmpfs", 0, "size=128k") != 0) GTEST_SKIP() << "no tmpfs mount here";
  constexpr size_t Page = 4096;
  // The new text is 8 pages and the old one 3, so the rewrite needs 5 more pages besides the
  // journal's 9. That makes 14, with only 10 free.
  const std::string old(3 * Page, 'o'), longer(8 * Page, 'n');
  WriteFileText("F/A.DAT", old);
  fs::create_hard_link("F/A.DAT", "F/B.DAT");  // written over where it lies
  {
    // The inner block closes the stream, so its buffer is flushed before the size of the file is
    // taken and cut.
    std::ofstream fill("F/fill", std::ios::binary);
    const std::string block(Page, 'f');
    // Writes until the small disk is full. The last block may be written only in part, so the size
    // is rounded down to whole pages before ten of them are given back.
    while (fill.write(block.data(), block.size())) {
    }
  }
  // Ten pages free: room for the journal (nine) but not for the journal and the new end.
  ASSERT_EQ(::truncate("F/fill", off_t(fs::file_size("F/fill") / Page * Page - 10 * Page)), 0);
  for (bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "room reserved first" : "a disk that cannot reserve: the new end first");
    if (!reserved) ::setenv("KRO_NO_RESERVE", "1", 1);
    ProgramRun run = RunDos([&](Pc& pc) { WriteWhole(pc, "F/A.DAT", longer); });
    ::unsetenv("KRO_NO_RESERVE");
    EXPECT_EQ(run.exitCode, ErrShortWrite) << run.err;
    // The texts are compared inside EXPECT_TRUE, so a failure prints the size and not thousands of
    // bytes.
    EXPECT_TRUE(Text("F/B.DAT") == old) << "the old file, " << Text("F/B.DAT").size() << " bytes";
    EXPECT_EQ(Listing("F"), (std::vector<std::string>{"A.DAT", "B.DAT", "fill"}));
  }
  fs::remove("F/fill");
  // The same write succeeds once the filler is gone, which shows that the failures above came from
  // the lack of room.
  ProgramRun run = RunDos([&](Pc& pc) { WriteWhole(pc, "F/A.DAT", longer); });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Text("F/B.DAT") == longer) << "with room, the new file";
  ::umount2("F", MNT_DETACH);
}

}  // namespace
