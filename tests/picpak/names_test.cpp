// Names on the terminal: a control character in a name (a library written by other means,
// or a command line) reaches standard output as '?', in LIST and in every message that
// names an entry; every other byte of a name, and the library itself, stay as they are.
#include <gtest/gtest.h>

#include "picpak/file_utils.h"
#include "tests/picpak/library_fixture.h"

namespace {

std::string Ran(const std::string& lines) { return BannerLines + lines; }

TEST(EntryNames, ListShowsControlCharactersAsQuestionMarksAndOtherBytesAsTheyAre) {
  ScratchDir dir;
  const std::string title = "\x1b]2;PWN\x07";  // sets a terminal's title
  FixtureSlot slots[] = {
      {title, Bytes(10, 1), 11138, 7},
      {std::string("A\0B", 3), Bytes(20, 2), 11138, 8},
      {"\x7f", Bytes(30, 3), 11138, 9},
      {"\x8e\x99", Bytes(40, 4), 11138, 10},  // letters of the DOS code page
      {"Z\xff\x80\x9b", Bytes(50, 5), 11138, 11},
  };
  const Bytes library = LibraryFile({slots[0], slots[1], slots[2], slots[3], slots[4]});
  WriteFileBytes("resource.002", library);
  ProgramRun run = Picpak({"LIST"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string expected =
      Ran("Num  Name       Start   Clen    Rlen    Chk\r\n"
          "---  --------   ------  ------  ------  ------\r\n"
          "  1  ?]2;PWN?     2850      10   11138       7\r\n"
          "  2  A?B          2860      20   11138       8\r\n"
          "  3  ?            2880      30   11138       9\r\n"
          "  4  \x8e\x99           2910      40   11138      10\r\n"
          "  5  Z\xff\x80\x9b         2950      50   11138      11\r\n"
          "--------           ------  ------\r\n"
          "       5              150   55690\r\n"
          "\r\n"
          "Compression ratio: 0.27%\r\n");
  EXPECT_EQ(run.out, expected) << HexBytes(Bytes(run.out.begin(), run.out.end()), 400);
  EXPECT_EQ(ReadFileBytes("resource.002"), library);
}

TEST(EntryNames, MessagesThatNameAnEntryShowItsControlCharactersAsQuestionMarks) {
  // Words end at every byte up to 32, so of the control characters only 127 reaches a name
  // from the command line; it is stored as typed and shown as '?'.
  ScratchDir dir;
  WriteFileBytes("a\x7f.dat", PictureTile(1));
  WriteFileBytes("b\x8e.dat", PictureTile(2));
  struct Step {
    std::vector<std::string> words;
    std::string out;
  } steps[] = {
      {{"ADD", "a\x7f.dat"}, "Adding A?\r\n"},
      {{"ADD", "b\x8e.dat"}, "Adding B\x8e\r\n"},
      {{"ADD", "a\x7f.dat"}, "Replacing A?\r\n"},
      {{"ADD", "gone\x7f.dat"}, "File GONE?.DAT not found.\r\n\a\a"},
      {{"ADD", "sub\x7f/.dat"}, "File SUB?/.DAT not found.\r\n\a\a"},
      {{"EXTRACT", "b\x8e"}, "Extracted to B\x8e.OUT\r\n"},
      {{"DEL", "A\x7f"}, "A? deleted.\r\n"},
  };
  for (const Step& step : steps) {
    ProgramRun run = Picpak(step.words);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, Ran(step.out)) << HexBytes(Bytes(step.words[1].begin(), step.words[1].end()));
  }
  // The stored names are the bytes typed, upper-cased where they are letters a to z.
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({Stored("B\x8e", PictureTile(2))}));
  EXPECT_EQ(ReadFileBytes("B\x8e.OUT"), PictureTile(2));
}

TEST(EntryNames, ShownNameChangesOnlyControlCharacters) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  const std::string shown = ShownName(all);
  ASSERT_EQ(shown.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const bool control = b < 32 || b == 127;
    EXPECT_EQ(uint8_t(shown[size_t(b)]), control ? uint8_t('?') : uint8_t(b)) << b;
  }
}

}  // namespace
