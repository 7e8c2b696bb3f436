// The programs a release build installs have no test hooks: the kill switch of the crash
// tests does nothing there, and the fault injector is not built in.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/process.h"
#include "tests/support/scratch.h"

namespace {

constexpr double BuildSeconds = 900;
constexpr double ProgramSeconds = 60;

TEST(ReleaseBuild, ProgramsHaveNoTestHooks) {
  const std::string source = KRO_SOURCE_TREE;
  const std::string build = KRO_RELEASE_BUILD_DIR;
  ProcessResult configure =
      RunProcess({KRO_CMAKE_COMMAND, "-S", source, "-B", build, "-DKRO_TESTS=OFF", "-DCMAKE_BUILD_TYPE=Release",
                  std::string("-DCMAKE_CXX_COMPILER=") + KRO_CXX_COMPILER},
                 {}, "", BuildSeconds);
  ASSERT_EQ(configure.exitCode, 0) << configure.Describe();
  ProcessResult made =
      RunProcess({KRO_CMAKE_COMMAND, "--build", build, "--target", "picpak", "-j4"}, {}, "", BuildSeconds);
  ASSERT_EQ(made.exitCode, 0) << made.Describe();
  const std::string picpak = build + "/bin/picpak";

  // The switch's name is nowhere in the program.
  const Bytes program = ReadFileBytes(picpak);
  ASSERT_FALSE(program.empty());
  const std::string text(program.begin(), program.end());
  EXPECT_EQ(text.find("KRO_KILL_AT_OP"), std::string::npos);

  // Asked to die at its first disk operation, it runs to the end.
  ScratchDir dir;
  for (const char* at : {"1", "2", "3"}) {
    ProcessResult run = RunProcess({picpak, "LIST"}, {{"KRO_KILL_AT_OP", at}}, "", ProgramSeconds, dir.path);
    EXPECT_EQ(run.signal, 0) << at;
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_NE(run.out.find("Compression ratio: 0.00%"), std::string::npos) << run.out;
  }
  EXPECT_EQ(ReadFileBytes(dir.path + "/resource.002"), Bytes(2850, 0));
}

}  // namespace
