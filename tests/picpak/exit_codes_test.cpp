// No failure reported as success: each disk operation of a PICPAK run fails in turn, and
// every run that prints a run-time error line must end with that line's number, also
// when the failure is the last close of the library at the end of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/picpak/library_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int OperationLimit = 400;  // far more disk operations than one command makes
constexpr int CleanRunsAtTheEnd = 3;

struct CommandCase {
  const char* what;
  std::vector<std::string> words;
  bool withLibrary;  // false: the first run, which creates the library
};

// The number of the first "Runtime error N:" line, or 0 when there is none.
int ReportedError(const std::string& err) {
  const std::string mark = "Runtime error ";
  size_t at = err.find(mark);
  return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + mark.size());
}

TEST(ExitCodes, EveryReportedRunTimeErrorIsTheExitCode) {
  const CommandCase cases[] = {
      {"LIST", {"LIST"}, true},
      {"EXTRACT", {"EXTRACT", "T1"}, true},
      {"TOBMP", {"TOBMP"}, true},
      {"the first run", {"LIST"}, false},
  };
  const Bytes library = LibraryFile({Stored("T1", PictureTile(1)), Stored("T2", PictureTile(2))});
  for (const CommandCase& c : cases) {
    ScratchDir dir;
    fs::create_directories(dir.path + "/d/forge/oakgate/bmps");
    ::setenv("KRO_DRIVE_D", (dir.path + "/d").c_str(), 1);
    if (c.withLibrary) WriteFileBytes("resource.002", library);
    WriteFileText("script.txt", "");  // TOBMP draws on the headless screen and awaits no key
    PcOptions headless;
    headless.video = "headless";
    headless.inputScript = "script.txt";
    const ProgramRun clean = Picpak(c.words, headless);
    ASSERT_EQ(clean.exitCode, 0) << c.what << ": " << clean.err;
    int failedAtTheEnd = 0;  // runs whose whole output was written before the failure
    int cleanRuns = 0;
    for (int fail = 1;; ++fail) {
      SCOPED_TRACE(std::string(c.what) + ", failing operation " + std::to_string(fail));
      ASSERT_LT(fail, OperationLimit) << "the run never ends";
      fs::remove("resource.002");
      if (c.withLibrary) WriteFileBytes("resource.002", library);
      PcOptions options = headless;
      options.failDiskOp = fail;
      options.failDiskError = fail % 2 ? ErrWriteFault : ErrReadFault;
      const ProgramRun run = Picpak(c.words, options);
      const int reported = ReportedError(run.err);
      if (reported == 0 && run.out == clean.out) {
        EXPECT_EQ(run.exitCode, 0);
        // A failed open of the display driver's resource is passed over as if it were
        // missing; runs that go through untouched again and again are past the last operation.
        if (++cleanRuns == CleanRunsAtTheEnd) break;
        continue;
      }
      cleanRuns = 0;
      if (reported != 0) {
        EXPECT_EQ(run.exitCode, reported) << run.err;
        EXPECT_EQ(reported, options.failDiskError) << run.err;
      }
      failedAtTheEnd += run.out == clean.out;
    }
    EXPECT_GT(failedAtTheEnd, 0) << c.what << ": no failure came after the last output";
  }
  ::unsetenv("KRO_DRIVE_D");
}

}  // namespace
