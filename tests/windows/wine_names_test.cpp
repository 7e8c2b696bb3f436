// Names with letters outside ASCII, as a Windows user's folders have them, reach the
// Windows programs whole: the current directory, the drive a variable maps, the input
// script a variable names and the shot that script names. Run on the Windows programs
// (KRO_BIN_DIR names the wine scripts, see wine_e2e.cmake), which wine hands the names in
// UTF-16; the narrow Windows API would give them in the ANSI code page, lose letters and
// miss the files.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/image_block.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tile_model.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr double ProgramSeconds = 60;
constexpr uint8_t TileColour = 5;

TEST(WineNames, FoldersDrivesScriptsAndShotsWithLettersOfAnyLanguage) {
  ScratchDir scratch;
  const std::string work = scratch.path + "/Grüße Ærø";
  const std::string drive = scratch.path + "/Laufwerk-ü";
  fs::create_directories(work);
  fs::create_directories(drive + "/forge/oakgate/bmps");
  TilePixels tile{TileWidth, TileHeight, std::vector<uint8_t>(size_t(TileWidth) * TileHeight, TileColour)};
  WriteFileBytes(work + "/CASTLE.DAT", EncodeBlock(tile));

  ProcessResult add = RunProcess({ProgramPath("picpak"), "ADD", "CASTLE.DAT"}, {}, "", ProgramSeconds, work);
  ASSERT_EQ(0, add.exitCode) << add.Describe();
  EXPECT_NE(std::string::npos, add.out.find("Adding CASTLE")) << add.out;

  ProcessResult tobmp = RunProcess({ProgramPath("picpak"), "TOBMP"},
                                   {{"KRO_DRIVE_D", drive}, {"KRO_VIDEO", "headless"}}, "", ProgramSeconds, work);
  ASSERT_EQ(0, tobmp.exitCode) << tobmp.Describe();
  EXPECT_TRUE(FileExistsOnHost(drive + "/forge/oakgate/bmps/CASTLE.BMP")) << tobmp.Describe();

  const std::string script = scratch.path + "/Skript-é.txt";
  WriteFileText(script, "shot Bild-ß.png\nkey a\n");
  ProcessResult dabbler = RunProcess({ProgramPath("dabbler"), "CASTLE.DAT"},
                                     {{"KRO_VIDEO", "headless"}, {"KRO_INPUT", script}}, "", ProgramSeconds, work);
  ASSERT_EQ(0, dabbler.exitCode) << dabbler.Describe();
  EXPECT_TRUE(FileExistsOnHost(work + "/Bild-ß.png")) << dabbler.Describe();
}

}  // namespace
