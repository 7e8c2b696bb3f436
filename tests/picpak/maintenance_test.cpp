// ADD, DEL and EXTRACT through whole program runs; library files compared byte for byte
// with libraries built from the documented layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/picpak/library_fixture.h"

namespace {

// Drives ADD, DEL and EXTRACT through complete runs and compares the resulting library, backup and
// output files with bytes built by LibraryFile and Stored. Ran puts the banner before the lines a
// command is expected to print. A typical test writes a library and picture files into a fresh
// ScratchDir, runs one or two commands, then checks the text, resource.002, resource.bak and that
// no work file is left. Expected libraries list their slots in index order with streams back to
// back, so a match proves names, offsets, sizes, checksums and data at once. Tests of failures
// check that the old library survives.
std::string Ran(const std::string& lines) { return BannerLines + lines; }

TEST(Add, TheFirstPictureGoesToSlot1AtOffset2850) {
  ScratchDir dir;
  Bytes spider = PictureTile(1);
  WriteFileBytes("spider.dat", spider);
  ProgramRun run = Picpak({"ADD", "spider.dat"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Ran("Adding SPIDER\r\n"));
  Bytes expected = LibraryFile({Stored("SPIDER", spider)});
  EXPECT_EQ(ReadFileBytes("resource.002"), expected);
  EXPECT_EQ(expected.size(), 2850 + Packed(spider).size());
  // Appending to a library removes nothing, so no backup is made; replacing and deleting do make
  // one.
  EXPECT_FALSE(FileExistsOnHost("resource.bak"));
}

// The directory part goes first, with either slash as separator, then everything from the first
// dot, then all past 8 characters: LONGFILENAME.DAT becomes LONGFILE and a.b.c becomes A.
TEST(Add, TheEntryNameIsTheUpperCaseBaseNameCutTo8) {
  struct Case {
    const char* word;
    const char* stored;
  } cases[] = {
      {"spider.dat", "SPIDER"},      {"SPIDER.DAT", "SPIDER"},
      {"sub/spider.dat", "SPIDER"},  {"sub\\Spider.Dat", "SPIDER"},
      {"sub/deep/spider", "SPIDER"}, {"LONGFILENAME.DAT", "LONGFILE"},
      {"twelvechars", "TWELVECH"},   {"a.b.c", "A"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ::mkdir("sub", 0755);
    ::mkdir("sub/deep", 0755);
    std::string host = c.word;
    // The file has to be made under the host's own separator, while the program still gets the
    // word with its backslash.
    for (char& ch : host)
      if (ch == '\\') ch = '/';
    WriteFileBytes(host, PictureTile(2));
    ProgramRun run = Picpak({"ADD", c.word});
    EXPECT_EQ(run.out, Ran(std::string("Adding ") + c.stored + "\r\n")) << c.word;
    EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({Stored(c.stored, PictureTile(2))})) << c.word;
  }
}

// The bad sizes lie one byte either side of the 11138 a picture must have. The files without a
// base name hold good pictures, so that the missing name is the sole ground for refusing them.
// Every refusal still ends with exit code 0; DEL and EXTRACT say nothing when no entry matches.
TEST(Add, RefusalsLeaveTheLibraryAsItWas) {
  ScratchDir dir;
  Bytes library = LibraryFile({Stored("KEEP", PictureTile(3))});
  WriteFileBytes("resource.002", library);
  WriteFileBytes("short.dat", Bytes(11137, 1));
  WriteFileBytes("long.dat", Bytes(11139, 1));
  WriteFileBytes(".dat", PictureTile(4));
  ::mkdir("sub", 0755);
  WriteFileBytes("sub/.x", PictureTile(4));
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"ADD", "short.dat"}, "File is bad size.\r\n\a\a"},
      {{"ADD", "long.dat"}, "File is bad size.\r\n\a\a"},
      {{"ADD", "missing.dat"}, "File MISSING.DAT not found.\r\n\a\a"},
      {{"ADD", "nodir/keep.dat"}, "File NODIR/KEEP.DAT not found.\r\n\a\a"},
      {{"ADD", "sub"}, "File SUB not found.\r\n\a\a"},  // a directory is no picture file
      {{"ADD", ".dat"}, "File .DAT has no name to store it under.\r\n\a\a"},
      {{"ADD", "sub/.x"}, "File SUB/.X has no name to store it under.\r\n\a\a"},
      {{"ADD"}, ""},
      {{"DEL", "nothere"}, ""},
      {{"DEL"}, ""},
      {{"EXTRACT", "KEEP.DAT"}, ""},  // entry names have no extension
      {{"EXTRACT"}, ""},
      {{"EXTRACT", "KEEPKEEPX"}, ""},
  };
  for (const Case& c : cases) {
    ProgramRun run = Picpak(c.words);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Ran(c.out)) << c.words[0] << " " << (c.words.size() > 1 ? c.words[1] : "");
    EXPECT_EQ(ReadFileBytes("resource.002"), library);
    EXPECT_FALSE(FileExistsOnHost("resource.bak"));
  }
  // EXTRACT takes its word whole, so KEEP.DAT must not find the entry KEEP nor leave a file named
  // after the word.
  EXPECT_FALSE(FileExistsOnHost("KEEP.DAT.OUT"));
}

TEST(Add, AReadOnlyPictureFileCanBeAdded) {
  ScratchDir dir;
  WriteFileBytes("SPIDER.DAT", PictureTile(5));
  ::chmod("SPIDER.DAT", 0444);
  ProgramRun run = Picpak({"ADD", "spider.dat"});
  EXPECT_EQ(run.out, Ran("Adding SPIDER\r\n"));
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({Stored("SPIDER", PictureTile(5))}));
}

// 11138 bytes of 255 add up to 2840190, and less 43 * 65536 that leaves 22142; the picture of
// zeros gives 0.
TEST(Add, TheChecksumIsTheByteSumModulo65536) {
  ScratchDir dir;
  WriteFileBytes("ff.dat", Bytes(11138, 0xFF));
  WriteFileBytes("zero.dat", Bytes(11138, 0));
  Picpak({"ADD", "ff.dat"});
  Picpak({"ADD", "zero.dat"});
  Bytes library = ReadFileBytes("resource.002");
  // Fields are little-endian: Chk is at bytes 17 and 18 of an entry and Clen at 13 and 14. Adding
  // 19 reaches the same field of slot 2.
  EXPECT_EQ(library[17] | library[18] << 8, 22142);
  EXPECT_EQ(library[19 + 17] | library[19 + 18] << 8, 0);
  EXPECT_EQ(library[13] | library[14] << 8, 263);
}

TEST(Add, ReplacingMovesTheEntryToTheEndAndKeepsTheOldLibraryAsBackup) {
  ScratchDir dir;
  std::vector<FixtureSlot> slots;
  const char* names[] = {"A", "SPIDER", "C", "D", "E"};
  // Each entry gets its own seed, so a stream stored under the wrong name would show in the
  // comparison.
  for (int i = 0; i < 5; ++i) slots.push_back(Stored(names[i], PictureTile(10 + uint32_t(i))));
  Bytes before = LibraryFile(slots);
  WriteFileBytes("resource.002", before);
  WriteFileBytes("resource.bak", Bytes(7, 7));  // an older backup is replaced
  Bytes fresh = PictureTile(99);
  WriteFileBytes("SPIDER.DAT", fresh);
  ProgramRun run = Picpak({"ADD", "SPIDER.DAT"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Ran("Replacing SPIDER\r\n"));
  // C, D and E each move down one slot, and the new SPIDER takes slot 5 behind them with its
  // stream last in the file.
  EXPECT_EQ(ReadFileBytes("resource.002"),
            LibraryFile({slots[0], slots[2], slots[3], slots[4], Stored("SPIDER", fresh)}));
  EXPECT_EQ(ReadFileBytes("resource.bak"), before);
  // Both are names of work files; a finished replacement leaves just the library and its backup.
  EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
  EXPECT_FALSE(FileExistsOnHost("resource.bk$"));
}

// Fills all 150 slots the index has (2850 / 19) with T1 to T150, each with a picture of its own.
std::vector<FixtureSlot> FullLibrary() {
  std::vector<FixtureSlot> slots;
  for (int i = 1; i <= 150; ++i) slots.push_back(Stored("T" + std::to_string(i), PictureTile(uint32_t(i))));
  return slots;
}

TEST(Add, AFullLibraryTakesNoNewNameButReplacesAnOldOne) {
  ScratchDir dir;
  std::vector<FixtureSlot> slots = FullLibrary();
  Bytes full = LibraryFile(slots);
  WriteFileBytes("resource.002", full);
  WriteFileBytes("new.dat", PictureTile(500));
  // Adding NEW is printed before the search for a free slot fails, so both lines appear although
  // nothing is stored.
  ProgramRun run = Picpak({"ADD", "new.dat"});
  EXPECT_EQ(run.out, Ran("Adding NEW\r\nNo available index.\r\n"));
  EXPECT_EQ(ReadFileBytes("resource.002"), full);

  WriteFileBytes("t7.dat", PictureTile(500));
  run = Picpak({"ADD", "t7.dat"});
  EXPECT_EQ(run.out, Ran("Replacing T7\r\n"));
  std::vector<FixtureSlot> after = slots;
  // T7 sits at position 6 of the list. Its removal frees the one slot the new picture needs, so T8
  // to T150 move down and T7 returns as slot 150.
  after.erase(after.begin() + 6);
  after.push_back(Stored("T7", PictureTile(500)));
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile(after));
  EXPECT_EQ(ReadFileBytes("resource.bak"), full);
}

// Encoders that break their promise, to reach ADD's proof.
uint32_t DropsLastByte(const uint8_t* source, uint32_t n, uint8_t* destination) {
  uint32_t length = PackRuns(source, n, destination);
  destination[length - 1] ^= 0xFF;  // the last byte of the stream changes...
  // The length stays the same and only the value of the final byte differs, so the stream decodes
  // to the right size and just the data check fails.
  return length;
}
// Packs all but the last byte of the picture: the stream is well formed but decodes to one byte
// too few, which fails the size check and then the data check.
uint32_t ShortStream(const uint8_t* source, uint32_t n, uint8_t* destination) {
  return PackRuns(source, n - 1, destination);
}
// Runs the normal main routine with another encoder passed in through PicpakHooks. The two
// functions below fix the encoder, which gives them the single Pc parameter that a program body in
// the case table has.
int AddWith(Pc& pc, PackFunction pack) { return PicpakMain(pc, PicpakHooks{pack}); }
int AddWithDataFault(Pc& pc) { return AddWith(pc, DropsLastByte); }
int AddWithSizeFault(Pc& pc) { return AddWith(pc, ShortStream); }

// The stream is decoded and compared before the library is touched. For a replacement this order
// matters: B must still be there, with no backup made, after the new stream has failed.
TEST(Add, AStreamThatDoesNotDecodeToThePictureIsNotStored) {
  struct Case {
    ProgramBody body;
    const char* word;
    std::string out;
  } cases[] = {
      {AddWithDataFault, "new.dat", "Adding NEW\r\nData mismatch\r\n"},
      {AddWithSizeFault, "new.dat", "Adding NEW\r\nSize mismatch\r\nData mismatch\r\n"},
      {AddWithDataFault, "b.dat", "Replacing B\r\nData mismatch\r\n"},
      {AddWithSizeFault, "b.dat", "Replacing B\r\nSize mismatch\r\nData mismatch\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Bytes library =
        LibraryFile({Stored("A", PictureTile(1)), Stored("B", PictureTile(2)), Stored("C", PictureTile(3))});
    WriteFileBytes("resource.002", library);
    Bytes picture = PictureTile(77);
    picture.back() = 0x55;  // a short decoding differs here too
    WriteFileBytes(c.word, picture);
    // Picpak always runs PicpakRun, so these bodies go to RunCaptured directly, and the program
    // name has to be given as the first word.
    ProgramRun run = RunCaptured(c.body, {"picpak", "ADD", c.word});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Ran(c.out));
    EXPECT_EQ(ReadFileBytes("resource.002"), library) << c.out;
    EXPECT_FALSE(FileExistsOnHost("resource.bak"));
    EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
  }
}

TEST(Del, TheOthersMoveDownBackToBack) {
  ScratchDir dir;
  FixtureSlot a = Stored("A", PictureTile(1)), b = Stored("B", PictureTile(2)), c = Stored("C", PictureTile(3));
  Bytes before = LibraryFile({a, b, c});
  WriteFileBytes("resource.002", before);
  ProgramRun run = Picpak({"del", "a"});
  EXPECT_EQ(run.out, Ran("A deleted.\r\n"));
  Bytes after = ReadFileBytes("resource.002");
  EXPECT_EQ(after, LibraryFile({b, c}));
  // Reads the low two of Start's four bytes, enough for offsets this small: B now begins right
  // after the index and C right after B's stream.
  EXPECT_EQ(after[9] | after[10] << 8, 2850);
  EXPECT_EQ(size_t(after[19 + 9] | after[19 + 10] << 8), 2850 + b.stream.size());
  EXPECT_EQ(ReadFileBytes("resource.bak"), before);
}

TEST(Del, TwoRunsInARowBothSucceedAndTheBackupIsTheLibraryBeforeTheSecond) {
  ScratchDir dir;
  FixtureSlot a = Stored("A", PictureTile(1)), spider = Stored("SPIDER", PictureTile(2)),
              c = Stored("C", PictureTile(3));
  WriteFileBytes("resource.002", LibraryFile({a, spider, c}));
  // DEL reduces its word as ADD does, so an extension or a directory in front does not keep it
  // from finding the entry.
  EXPECT_EQ(Picpak({"DEL", "SPIDER.DAT"}).out, Ran("SPIDER deleted.\r\n"));
  EXPECT_EQ(Picpak({"DEL", "dir/c.x"}).out, Ran("C deleted.\r\n"));
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({a}));
  // The second run replaces the backup of the first; the library that still held SPIDER is gone by
  // then.
  EXPECT_EQ(ReadFileBytes("resource.bak"), LibraryFile({a, c}));
}

TEST(Del, AReadOnlyBackupStopsTheRemovalBeforeAnythingChanges) {
  // Replacing an entry removes the old one first, so ADD of the existing name A must meet the same
  // stop as DEL.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"DEL", "A"}, {"ADD", "a.dat"}}) {
    ScratchDir dir;
    Bytes library = LibraryFile({Stored("A", PictureTile(1)), Stored("B", PictureTile(2))});
    WriteFileBytes("resource.002", library);
    WriteFileBytes("a.dat", PictureTile(3));
    WriteFileBytes("resource.bak", Bytes(5, 5));
    ::chmod("resource.bak", 0444);
    ProgramRun run = Picpak(words);
    EXPECT_EQ(run.exitCode, 5) << words[0];
    // The stop comes after the banner but before the line Replacing A or A deleted, so the output
    // claims no change that did not happen.
    EXPECT_EQ(run.out, Ran("")) << words[0];
    EXPECT_EQ(run.err, "Runtime error 5: file access denied (resource.bak)\n") << words[0];
    EXPECT_EQ(ReadFileBytes("resource.002"), library) << words[0];
    EXPECT_EQ(ReadFileBytes("resource.bak"), Bytes(5, 5)) << words[0];
    EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
    EXPECT_FALSE(FileExistsOnHost("resource.bk$"));
  }
}

// longfilename has 12 characters. EXTRACT compares all of them and finds nothing, while DEL cuts
// the word to LONGFILE and removes that entry.
TEST(Del, ALongNameIsCutTo8LikeAddsButExtractTakesItWhole) {
  ScratchDir dir;
  FixtureSlot a = Stored("A", PictureTile(1)), longName = Stored("LONGFILE", PictureTile(2));
  WriteFileBytes("resource.002", LibraryFile({a, longName}));
  EXPECT_EQ(Picpak({"EXTRACT", "longfilename"}).out, Ran(""));
  EXPECT_EQ(Picpak({"DEL", "longfilename.dat"}).out, Ran("LONGFILE deleted.\r\n"));
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({a}));
}

TEST(Del, GapsAndStreamsOutOfOrderAreCompactedInSlotOrder) {
  ScratchDir dir;
  FixtureSlot a = Stored("A", PictureTile(1)), b = Stored("B", PictureTile(2)), c = Stored("C", PictureTile(3));
  // Streams in reverse order behind the index, with a gap in the slots and a free slot
  // that still holds a name (only Clen marks it free).
  Bytes library(2850, 0);
  // The list holds copies: the loop sets Start in these, while a, b and c stay without a fixed
  // offset and can build the expected library at the end.
  std::vector<FixtureSlot> order = {c, b, a};
  int32_t at = 2850;
  for (FixtureSlot& s : order) {
    library.insert(library.end(), s.stream.begin(), s.stream.end());
    // c starts at 2850, b at 2850 plus the size of c's stream, and a after both, the reverse of
    // their slot order.
    s.Start = at;
    at += int32_t(s.stream.size());
  }
  // The name makes LibraryFile write the entry although its stream is empty, so Clen is 0.
  // Compaction must drop it and not carry it over as a used slot.
  FixtureSlot named{"GHOST", {}, 0, 0, 0};
  // Since every used slot has a fixed Start, LibraryFile appends no stream and returns the bare
  // index, which then goes over the zeros at the front. The used slots are 1, 4 and 5, and after
  // the removal of B they must close up to 1 and 2.
  Bytes index = LibraryFile({order[2], {}, named, order[1], order[0]});
  std::copy(index.begin(), index.begin() + 2850, library.begin());
  WriteFileBytes("resource.002", library);
  EXPECT_EQ(Picpak({"DEL", "B"}).out, Ran("B deleted.\r\n"));
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({a, c}));
}

TEST(Del, AStreamLongerThanTheWorkBufferIsCopiedInPieces) {
  ScratchDir dir;
  Bytes big(40000);
  // i * 7 alone repeats every 256 bytes; i / 300 shifts the pattern, so a piece copied to the
  // wrong place shows. Byte 256 is 0 like byte 0, but byte 512 is 1.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 300);
  // 40000 fits Clen only as an unsigned 16-bit number. The data need not match Rlen or Chk,
  // because DEL moves a stream without decoding it.
  FixtureSlot huge{"HUGE", big, 11138, 5};
  FixtureSlot gone = Stored("GONE", PictureTile(1));
  WriteFileBytes("resource.002", LibraryFile({gone, huge}));
  Picpak({"DEL", "GONE"});
  EXPECT_EQ(ReadFileBytes("resource.002"), LibraryFile({huge}));
}

// Deleting A means copying BAD, whose 100 bytes cannot be read at either offset. The run has to
// fail while library and backup are still the old ones, or A and the earlier backup would be lost
// for a deletion that never finished.
TEST(Del, ASlotReachingPastTheEndStopsWithError100AndLosesNothing) {
  struct Case {
    const char* what;
    FixtureSlot bad;
  } cases[] = {
      {"past the end", FixtureSlot{"BAD", Bytes(100, 1), 11138, 0, 1000000}},
      {"negative start", FixtureSlot{"BAD", Bytes(100, 1), 11138, 0, -5}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    FixtureSlot a = Stored("A", PictureTile(1));
    Bytes library = LibraryFile({a, c.bad});
    WriteFileBytes("resource.002", library);
    WriteFileBytes("resource.bak", Bytes(3, 3));
    ProgramRun run = Picpak({"DEL", "A"});
    EXPECT_EQ(run.exitCode, 100) << c.what;
    EXPECT_EQ(run.out, BannerLines);
    EXPECT_EQ(run.err, "Runtime error 100: disk read error (resource.002)\n");
    EXPECT_EQ(ReadFileBytes("resource.002"), library) << c.what;
    EXPECT_EQ(ReadFileBytes("resource.bak"), Bytes(3, 3));
    EXPECT_FALSE(FileExistsOnHost("resource.$$$"));
    // EXTRACT of the damaged slot is the same stop.
    EXPECT_EQ(Picpak({"EXTRACT", "bad"}).exitCode, 100);
    EXPECT_FALSE(FileExistsOnHost("BAD.OUT"));
  }
}

TEST(Extract, WritesTheDecodedPictureAndReplacesAnOldFile) {
  ScratchDir dir;
  Bytes spider = PictureTile(8);
  WriteFileBytes("spider.dat", spider);
  Picpak({"ADD", "spider.dat"});
  // The old file is longer than the picture's 11138 bytes, so without truncation its tail would
  // remain behind the new data.
  WriteFileBytes("SPIDER.OUT", Bytes(20000, 9));
  Bytes library = ReadFileBytes("resource.002");
  ProgramRun run = Picpak({"EXTRACT", "spider"});
  EXPECT_EQ(run.out, Ran("Extracted to SPIDER.OUT\r\n"));
  EXPECT_EQ(ReadFileBytes("SPIDER.OUT"), spider);
  EXPECT_EQ(ReadFileBytes("resource.002"), library);
}

TEST(Extract, ADamagedStreamGivesWhatItDecodesToAndNoMore) {
  ScratchDir dir;
  // Rlen 10: the entry decodes into 138 bytes at most, whatever the stream says.
  FixtureSlot runaway{"RUN", {0xFF, 1, 0xFF, 2, 0x05, 7}, 10, 0};
  // 0x82 repeats the 4 twice, then 0x7F announces 127 plain bytes of which just 1 and 2 are there.
  // The output ends with the stream, at 4 bytes, and is not filled up to Rlen.
  FixtureSlot cut{"CUT", {0x82, 4, 0x7F, 1, 2}, 10, 0};
  WriteFileBytes("resource.002", LibraryFile({runaway, cut}));
  Picpak({"EXTRACT", "RUN"});
  // 0xFF is a run of 127, so the ones take 127 of the 138 bytes and 11 of the twos still fit; the
  // rest of the stream is left out.
  Bytes expected(127, 1);
  expected.insert(expected.end(), 11, 2);
  EXPECT_EQ(ReadFileBytes("RUN.OUT"), expected);
  Picpak({"EXTRACT", "CUT"});
  EXPECT_EQ(ReadFileBytes("CUT.OUT"), (Bytes{4, 4, 1, 2}));
}

}  // namespace

namespace {

TEST(DamagedLibrary, EveryTruncatedPrefixStopsWithError100OrReadsWhole) {
  ScratchDir dir;
  const Bytes b = PictureTile(6);
  const Bytes library = LibraryFile({Stored("A", PictureTile(5)), Stored("B", b)});
  // Up to 2849 bytes the index itself is incomplete and the run stops without a banner. From 2850
  // on the index can be read, but B's stream is cut short until the very last length.
  for (size_t length = 0; length <= library.size(); ++length) {
    WriteFileBytes("resource.002", Bytes(library.begin(), library.begin() + std::ptrdiff_t(length)));
    ProgramRun run = Picpak({"EXTRACT", "B"});
    // B's stream is the last thing in the file: only the whole file gives it.
    ASSERT_EQ(run.exitCode, length == library.size() ? 0 : 100) << "prefix of " << length << " bytes";
    ASSERT_EQ(run.out.empty(), length < 2850) << "the banner comes only after the index was read";
  }
  // The last pass of the loop ran on the whole file, so B.OUT must now hold the complete picture.
  EXPECT_EQ(ReadFileBytes("B.OUT"), b);
}

}  // namespace
