// PICPAK's main routine, command words, usage text and LIST, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/picpak/library_fixture.h"

namespace {

// Runs PICPAK in a scratch directory and compares its exit code, its output and the library file
// with exact expected bytes. Usage and EmptyList hold the two texts that several tests expect
// after BannerLines, so a change of wording is made here once. A test lays down a library with
// LibraryFile or raw bytes, runs a command through Picpak and reads the file back, because listing
// must leave it alone. The last two tests cover a library that is too short or cannot be opened,
// where the run must stop and keep the file as it is.
const std::string Usage =
    "PICPAK is used to list, add, and extract EGA images from KRO's RESOURCE.002\r\n"
    "file.\r\n"
    "\r\n"
    "Syntax: PICPAK COMMAND [FILENAME]\r\n"
    "\r\n"
    "Valid commands:\r\n"
    "\r\n"
    "  LIST               - Lists all files contained in EGA library.\r\n"
    "  ADD FILENAME.EXT   - Adds \"filename.ext\" to EGA library.\r\n"
    "  DEL FILENAME       - removes \"filename\" (no ext!) from library.\r\n"
    "  SHOW FILENAME      - shows \"filename\" to screen.\r\n"
    "  EXTRACT FILENAME   - extracts \"filename\" to disk.\r\n"
    "\r\n"
    "  Examples:\r\n"
    "    PICPAK SHOW SPIDER     -  Shows SPIDER to screen.\r\n"
    "    PICPAK ADD SPIDER.DAT  -  Adds SPIDER.DAT to library.\r\n";

// With no used slot both totals are 0, and the expected ratio is 0.00% although 0 / 0 has no
// value.
const std::string EmptyList =
    "Num  Name       Start   Clen    Rlen    Chk\r\n"
    "---  --------   ------  ------  ------  ------\r\n"
    "--------           ------  ------\r\n"
    "       0                0       0\r\n"
    "\r\n"
    "Compression ratio: 0.00%\r\n";

TEST(Usage, SixteenLinesWithTheirDashesInColumns22And28) {
  std::vector<std::string> lines;
  // Each line has to end in CR LF, since the step past the end found is a fixed 2 bytes.
  for (size_t at = 0; at < Usage.size();) {
    size_t end = Usage.find("\r\n", at);
    lines.push_back(Usage.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 16u);
  // find gives the space before the dash, counted from 0: 20 puts the dash at index 21, which is
  // column 22 counted from 1. For the two examples 26 gives column 28 in the same way.
  for (int i : {7, 8, 9, 10, 11}) EXPECT_EQ(lines[size_t(i)].find(" - "), 20u) << lines[size_t(i)];
  for (int i : {14, 15}) EXPECT_EQ(lines[size_t(i)].find(" -  "), 26u) << lines[size_t(i)];
}

TEST(MainRoutine, NoWordsGiveBannerAndUsageAndCreateAnEmptyLibrary) {
  ScratchDir dir;
  ProgramRun run = Picpak({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, BannerLines + Usage);
  EXPECT_EQ(run.err, "");
  // 150 slots of 19 bytes make the 2850 bytes of the index; all zeros means that every slot is
  // free and no stream follows.
  EXPECT_EQ(ReadFileBytes("resource.002"), Bytes(2850, 0));
}

// Words after LIST are ignored, and an unknown command gets the usage text with exit code 0, not
// an error.
TEST(MainRoutine, CommandWordsIgnoreCaseButNotAbbreviations) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"list"}, EmptyList}, {{"List"}, EmptyList}, {{"LIST", "extra", "words"}, EmptyList},
      {{"LISTING"}, Usage},  {{"LIS"}, Usage},      {{"frobnicate", "x"}, Usage},
  };
  for (const Case& c : cases) {
    ProgramRun run = Picpak(c.words);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, BannerLines + c.out) << c.words[0];
  }
}

TEST(MainRoutine, AnExistingLibraryIsFoundInAnySpelling) {
  ScratchDir dir;
  Bytes library = LibraryFile({Stored("SPIDER", PictureTile(1))});
  WriteFileBytes("RESOURCE.002", library);
  ProgramRun run = Picpak({"LIST"});
  EXPECT_NE(run.out.find("  1  SPIDER"), std::string::npos) << run.out;
  // Where the host tells upper from lower case, a second file in this spelling would mean that an
  // empty library was made beside the full one.
  EXPECT_FALSE(FileExistsOnHost("resource.002"));
  EXPECT_EQ(ReadFileBytes("RESOURCE.002"), library);
}

TEST(List, ShowsUsedSlotsInTheirColumnsAndTotals) {
  ScratchDir dir;
  FixtureSlot spider{"SPIDER", Bytes(10651, 1), 11138, 61099};
  FixtureSlot eight{"LONGFILE", Bytes(263, 2), 11138, 22142};
  FixtureSlot odd{"X", Bytes(5, 3), 65535, 65535, -7};  // a file written by other means
  FixtureSlot far{"FAR", Bytes(4, 4), 11138, 1, 123456789};
  Bytes library = LibraryFile({spider, {}, eight, odd, far});
  WriteFileBytes("resource.002", library);
  ProgramRun run = Picpak({"LIST"});
  EXPECT_EQ(run.exitCode, 0);
  // The free slot 2 is left out but keeps its number. LONGFILE starts at 2850 + 10651 = 13501,
  // while X and FAR show the Start they were given, signed, though no data lies there. The totals
  // are Clen 10651 + 263 + 5 + 4 = 10923 and Rlen 3 * 11138 + 65535 = 98949, and 10923 / 98949 is
  // 11.04%.
  EXPECT_EQ(run.out, std::string(BannerLines) +
                         "Num  Name       Start   Clen    Rlen    Chk\r\n"
                         "---  --------   ------  ------  ------  ------\r\n"
                         "  1  SPIDER       2850   10651   11138   61099\r\n"
                         "  3  LONGFILE    13501     263   11138   22142\r\n"
                         "  4  X              -7       5   65535   65535\r\n"
                         "  5  FAR      123456789       4   11138       1\r\n"
                         "--------           ------  ------\r\n"
                         "       4            10923   98949\r\n"
                         "\r\n"
                         "Compression ratio: 11.04%\r\n");
  EXPECT_EQ(ReadFileBytes("resource.002"), library) << "LIST changes no byte";
}

TEST(List, AnIndexOfZerosIsAnEmptyLibrary) {
  ScratchDir dir;
  WriteFileBytes("resource.002", Bytes(2850, 0));
  ProgramRun run = Picpak({"LIST"});
  EXPECT_EQ(run.out, BannerLines + EmptyList);
  EXPECT_EQ(ReadFileBytes("resource.002"), Bytes(2850, 0));
}

TEST(List, BytesNoCommandTouchesGoBackAsTheyWere) {
  ScratchDir dir;
  Bytes library = LibraryFile({Stored("A", PictureTile(1))});
  library[19 * 0 + 8] = 0x5A;   // beyond the name's length
  library[19 * 7 + 15] = 0x33;  // Rlen of a free slot
  WriteFileBytes("resource.002", library);
  // NOTHERE names no entry, and the empty word and TOBMPX are no commands, so none of these runs
  // has anything to change.
  for (const char* command : {"LIST", "EXTRACT", "DEL", "", "TOBMPX"}) {
    Picpak({command, "NOTHERE"});
    EXPECT_EQ(ReadFileBytes("resource.002"), library) << command;
  }
}

TEST(OpenLibrary, ALibraryShorterThanItsIndexStopsWithError100BeforeTheBanner) {
  ScratchDir dir;
  // No file content at all, a single byte, and one byte less than the index needs.
  for (size_t length : {size_t(0), size_t(1), size_t(2849)}) {
    Bytes library(length, 0);
    WriteFileBytes("resource.002", library);
    ProgramRun run = Picpak({"LIST"});
    EXPECT_EQ(run.exitCode, 100) << length;
    EXPECT_EQ(run.out, "") << length;
    EXPECT_EQ(run.err, "Runtime error 100: disk read error (resource.002)\n");
    EXPECT_EQ(ReadFileBytes("resource.002"), library);
  }
}

TEST(OpenLibrary, ALibraryThatCannotBeOpenedIsNeverReplacedByAnEmptyOne) {
  ScratchDir dir;
  Bytes library = LibraryFile({Stored("SPIDER", PictureTile(1))});
  WriteFileBytes("resource.002", library);
  ::chmod("resource.002", 0444);
  // Even LIST stops here: taking the refused open for a missing file would put an empty library in
  // place of this one.
  ProgramRun run = Picpak({"LIST"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Runtime error 5: file access denied (resource.002)\n");
  EXPECT_EQ(ReadFileBytes("resource.002"), library);

  // A failure of the first open that is not "file not found" is the stop too.
  ::chmod("resource.002", 0644);
  PcOptions options;
  options.failDiskOp = 2;  // 1 binds standard output, 2 opens the library
  options.failDiskError = ErrTooManyOpenFiles;
  run = Picpak({"LIST"}, options);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(ReadFileBytes("resource.002"), library);
}

}  // namespace
