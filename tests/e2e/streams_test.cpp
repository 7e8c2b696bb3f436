// The real programs run as a shell runs them, with a standard stream closed (`>&-`), on a
// full disk (`> /dev/full`) or into a pipe nobody reads: no file a program opens may take
// the place of a closed stream, and no lost output may end with exit code 0 or leave the
// library changed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/picpak/library_fixture.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr double ProgramSeconds = 60;
constexpr int ManyEntries = 90;  // their listing is more than a 4 KB stream buffer

// A library of `count` entries T1, T2 ... with tiles of different content.
Bytes LibraryOf(int count) {
  std::vector<FixtureSlot> slots;
  for (int i = 1; i <= count; ++i) slots.push_back(Stored("T" + std::to_string(i), PictureTile(uint32_t(i))));
  return LibraryFile(slots);
}

// `program` with `words` run by /bin/sh in the current directory, with the redirections
// of `redirect` ("" none); standard output and the console as RunProcess collects them.
ProcessResult Shell(const std::string& program, const std::string& words, const std::string& redirect,
                    const EnvironmentList& environment = {}, const std::string& input = "") {
  return RunProcess({"/bin/sh", "-c", "exec \"$0\" " + words + " " + redirect, ProgramPath(program)}, environment,
                    input, ProgramSeconds);
}

struct ClosedCase {
  const char* what;
  std::string words;
  std::string redirect;
  int exitCode;
};

// With a descriptor closed, the library was opened as that descriptor and the listing or
// the error line went into it.
TEST(ClosedStandardStream, NoFileTakesItsPlace) {
  const ClosedCase cases[] = {
      {"standard output closed", "LIST", ">&-", 0},
      {"console closed, an error line", "EXTRACT T1", "2>&-", ErrAccessDenied},
      {"standard input closed", "LIST", "<&-", 0},
      {"all three closed", "EXTRACT T1", "<&- >&- 2>&-", ErrAccessDenied},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const Bytes library = LibraryOf(ManyEntries);
    WriteFileBytes("resource.002", library);
    WriteFileText("T1.OUT", "read-only");
    fs::permissions("T1.OUT", fs::perms::owner_read);
    ProcessResult run = Shell("picpak", c.words, c.redirect);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.Describe();
    EXPECT_EQ(ReadFileBytes("resource.002"), library);
    ProcessResult list = Shell("picpak", "LIST", "");
    EXPECT_EQ(list.exitCode, 0) << list.Describe();
    EXPECT_NE(list.out.find("\r\n      90 "), std::string::npos) << list.out;
  }
}

// ---------------------------------------------------------------- full disk

TEST(FullStandardOutput, PicpakEndsWith101AndLeavesTheLibraryAsItWas) {
  for (const char* words : {"ADD S.DAT", "LIST", "DEL T2"}) {
    SCOPED_TRACE(words);
    ScratchDir dir;
    const Bytes library = LibraryOf(3);
    WriteFileBytes("resource.002", library);
    WriteFileBytes("S.DAT", PictureTile(77));
    ProcessResult run = Shell("picpak", words, ">/dev/full");
    EXPECT_EQ(run.exitCode, ErrShortWrite) << run.Describe();
    EXPECT_EQ(run.err, "Runtime error 101: disk write error\n");
    EXPECT_EQ(ReadFileBytes("resource.002"), library);
    EXPECT_FALSE(FileExistsOnHost("resource.bak"));
    EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
  }
}

TEST(FullStandardOutput, DabblerInAPipelineEndsWith101) {
  ScratchDir dir;
  TilePixels picture{61, 41, std::vector<uint8_t>(61 * 41, 3)};
  const Bytes block = EncodeBlock(picture);
  ASSERT_LT(block.size(), 4096u);  // all of it fits the stream's buffer: only the close can notice
  WriteFileText("quit.script", "key q\n");
  const EnvironmentList headless = {{"KRO_VIDEO", "headless"}, {"KRO_INPUT", "quit.script"}};
  ProcessResult run = Shell("dabbler", "", ">/dev/full", headless, std::string(block.begin(), block.end()));
  EXPECT_EQ(run.exitCode, ErrShortWrite) << run.Describe();
  EXPECT_NE(run.err.find("\nRuntime error 101: disk write error\n"), std::string::npos) << run.err;

  // The same run into a file writes the picture back whole.
  run = Shell("dabbler", "", ">out.dat", headless, std::string(block.begin(), block.end()));
  EXPECT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(ReadFileBytes("out.dat"), block);
}

// ---------------------------------------------------------------- closed pipe

// Runs `program words` with standard output a pipe whose reading end is already closed.
ProcessResult RunIntoClosedPipe(const std::string& program, const std::vector<std::string>& words) {
  ProcessResult result;
  int ends[2];
  if (::pipe(ends) != 0) return result;
  ::close(ends[0]);
  CapturedStream err;
  std::vector<std::string> argv{ProgramPath(program)};
  argv.insert(argv.end(), words.begin(), words.end());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    ::dup2(ends[1], 1);
    ::dup2(fileno(err.file), 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.err = err.Text();
  return result;
}

TEST(ClosedPipe, IsAFailedWriteThatChangesNothing) {
  for (std::vector<std::string> words : {std::vector<std::string>{"ADD", "S.DAT"}, {"DEL", "T1"}, {"LIST"}}) {
    SCOPED_TRACE(words[0]);
    ScratchDir dir;
    const Bytes library = LibraryOf(3);
    WriteFileBytes("resource.002", library);
    WriteFileBytes("S.DAT", PictureTile(77));
    ProcessResult run = RunIntoClosedPipe("picpak", words);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, ErrShortWrite) << run.Describe();
    EXPECT_EQ(run.err, "Runtime error 101: disk write error\n");
    EXPECT_EQ(ReadFileBytes("resource.002"), library);
    EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
  }
}

}  // namespace
