// The programs start with no window library: they link neither SDL2 nor libpng (nor the
// desktop libraries behind them), and load SDL2 only when a window is needed; where it
// cannot be loaded, one line says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/process.h"
#include "tests/support/scratch.h"

namespace {

TEST(WindowLibraries, NoProgramLinksAWindowOrPictureLibrary) {
  for (const char* program : {"picpak", "snappo", "dabbler"}) {
    ProcessResult ldd = RunProcess({"/usr/bin/ldd", ProgramPath(program)});
    ASSERT_EQ(ldd.exitCode, 0) << ldd.Describe();
    EXPECT_NE(ldd.out.find("libc.so"), std::string::npos) << ldd.out;
    for (const char* library : {"SDL", "X11", "xcb", "wayland", "png", "pulse", "asound", "dbus"}) {
      EXPECT_EQ(ldd.out.find(library), std::string::npos) << program << " links " << library << ":\n" << ldd.out;
    }
  }
}

// A library directory that holds a broken "libSDL2-2.0.so.0" stands for a machine whose
// SDL2 cannot be loaded: DABBLER draws its new picture, and at its first look at the mouse,
// which needs the window, ends with the reason.
TEST(WindowLibraries, WithoutSdlTheFirstNeedOfAWindowEndsTheRunWithOneLine) {
  ScratchDir dir;
  std::filesystem::create_directory("lib");
  WriteFileText("lib/libSDL2-2.0.so.0", "not a library");
  ProcessResult run = RunProcess({ProgramPath("dabbler"), "NEW.DAT"},
                                 {{"DISPLAY", ":99"}, {"KRO_VIDEO", "window"}, {"LD_LIBRARY_PATH", dir.path + "/lib"}});
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  const std::string start = "no display: SDL2 cannot be loaded (";
  const std::string end =
      "); install SDL2 (Debian: libsdl2-2.0-0), or headless with KRO_VIDEO=headless and KRO_INPUT=script\n";
  // DABBLER's own status line comes first; the reason is the one line after it.
  ASSERT_EQ(run.err.substr(0, 2), "0\n") << run.err;
  const std::string line = run.err.substr(2);
  ASSERT_GE(line.size(), start.size() + end.size()) << line;
  EXPECT_EQ(line.substr(0, start.size()), start) << line;
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
  EXPECT_FALSE(FileExistsOnHost("NEW.DAT")) << "nothing saved";
}

}  // namespace
