// The installed kro-gif run as a user's shell runs it: what it cannot read (damaged,
// cut short, empty, missing, not a picture, a format left to untrusted decoders, too
// large) is refused with exactly one line and exit code 1, and no GIF is written; a
// command line it does not understand gets the usage and exit code 2.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/process.h"
#include "tests/kro_gif/picture_files.h"

namespace {

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

ProcessResult RunKroGif(const std::vector<std::string>& words) {
  std::vector<std::string> argv{ProgramPath("kro-gif")};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProcess(argv, {}, "", 120);
}

struct Refusal {
  const char* what;
  Bytes file;
  const char* reason;  // the end of the line, or how it begins when it ends "(...)\n"
};

// A damaged file's line says so, then the image library's own reason in brackets.
constexpr char Damaged[] = "the file is damaged or cut short (";

Bytes Cut(Bytes file, size_t length) {
  file.resize(length);
  return file;
}

Bytes Spoilt(Bytes file, size_t from, size_t count) {
  for (size_t i = from; i < from + count && i < file.size(); ++i) file[i] ^= 0x5A;
  return file;
}

// A GIF whose one frame lies at (left, top), far outside its screen: the image library reads
// it onto a canvas that takes the frame in.
Bytes FrameOutsideTheScreen(uint16_t left, uint16_t top) {
  Bytes gif = EncodeGif89a(std::vector<uint8_t>(15, 1), 5, 3, std::vector<uint8_t>(12, 0x80), -1);
  size_t at = 13 + 3 * (size_t(2) << (gif[10] & 7));  // past the header and the global table
  while (at < gif.size() && gif[at] == 0x21) {        // past the extensions, block by block
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += size_t(gif[at]) + 1;
    ++at;
  }
  EXPECT_EQ(gif.at(at), 0x2C) << "an image descriptor";
  gif.at(at + 1) = uint8_t(left), gif.at(at + 2) = uint8_t(left >> 8);
  gif.at(at + 3) = uint8_t(top), gif.at(at + 4) = uint8_t(top >> 8);
  return gif;
}

// A little-endian TIFF header whose one image is `width` x `height` pixels of `bands` 32-bit
// float samples, its one strip (a few bytes) promising all of them.
Bytes FloatTiff(uint32_t width, uint32_t height, uint16_t bands) {
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&file](uint16_t v) { file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&file](uint32_t v) {
    file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  struct Entry {
    uint16_t tag, type;  // type 3: SHORT, 4: LONG
    uint32_t value;
  };
  const Entry entries[] = {
      {256, 4, width},   // ImageWidth
      {257, 4, height},  // ImageLength
      {258, 3, 32},      // BitsPerSample (one value for every band)
      {259, 3, 1},       // Compression: none
      {262, 3, 1},       // PhotometricInterpretation: black is zero
      {273, 4, 200},     // StripOffsets
      {277, 3, bands},   // SamplesPerPixel
      {278, 4, height},  // RowsPerStrip
      {279, 4, 16},      // StripByteCounts
      {284, 3, 1},       // PlanarConfiguration: contiguous
      {339, 3, 3},       // SampleFormat: IEEE float
  };
  put16(uint16_t(std::size(entries)));
  for (const Entry& entry : entries) {
    put16(entry.tag), put16(entry.type), put32(1);
    if (entry.type == 3) put16(uint16_t(entry.value)), put16(0);
    else put32(entry.value);
  }
  put32(0);  // no next image
  file.resize(216, 0);
  return file;
}

TEST(KroGifRefusals, WhatCannotBeReadGetsOneLineAndExitCodeOne) {
  ScratchDir dir;
  const Bytes png = EncodePicture(CellGrid(320, 240, 4, 4), ".png");
  const Bytes jpeg = EncodePicture(CellGrid(320, 240, 4, 4), ".jpg[Q=90]");
  const Bytes gif =
      EncodeGif89a(std::vector<uint8_t>(size_t(320) * 240, 1), 320, 240, std::vector<uint8_t>(12, 0x80), -1);
  const std::string notRead = "not a picture in a format read here (PNG, JPEG, GIF, BMP, WebP, TIFF)";
  const Refusal refusals[] = {
      {"an empty file", {}, "the file is empty"},
      {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, notRead.c_str()},
      {"a PNG cut short", Cut(png, png.size() / 2), "the file is damaged or cut short (vipspng: libpng read error)"},
      {"a PNG with its pixel data spoilt", Spoilt(png, png.size() / 2, 40), Damaged},
      {"a JPEG cut short", Cut(jpeg, jpeg.size() / 2), Damaged},
      {"a GIF cut short", Cut(gif, gif.size() - 40), Damaged},
      // A format the image library reads, but not with a decoder kept up against hostile files.
      {"a PPM picture", Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3}, notRead.c_str()},
      {"a picture too tall", EncodePicture(StandardRgbPicture(std::vector<uint8_t>(30001, 4), 1, 30001), ".png"),
       "the picture is 1 x 30001 pixels, more than is read here (30000 a side, 100 million in all)"},
      // A file of a hundred bytes that would decode to 1.4 GB: refused by the header's size.
      {"a GIF with its frame far outside its screen", FrameOutsideTheScreen(14336, 24889),
       "the picture is 14341 x 24892 pixels, more than is read here (30000 a side, 100 million in all)"},
      // A file of 216 bytes whose header promises 1.5 GB of samples: refused before decoding.
      {"a TIFF of 24 bands of floats", FloatTiff(4000, 4000, 24),
       "decoded, the picture would take 1464 MB, more than the 512 MB read here"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    WriteFileBytes("in.pic", refusal.file);
    const ProcessResult run = RunKroGif({"in.pic", "out.gif"});
    EXPECT_EQ(1, run.exitCode) << run.Describe();
    EXPECT_EQ("", run.out);
    ASSERT_TRUE(run.err.starts_with("kro-gif: cannot read in.pic: ")) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    const std::string line = std::string("kro-gif: cannot read in.pic: ") + refusal.reason;
    if (line.ends_with("(")) {
      EXPECT_TRUE(run.err.starts_with(line) && run.err.ends_with(")\n")) << run.err;
    } else {
      EXPECT_EQ(line + "\n", run.err);
    }
    EXPECT_FALSE(FileExistsOnHost("out.gif"));
  }
  const ProcessResult missing = RunKroGif({"nothing.png", "out.gif"});
  EXPECT_EQ(1, missing.exitCode);
  EXPECT_EQ("kro-gif: cannot read nothing.png: No such file or directory\n", missing.err);
  // A name with a line end in it still makes one line.
  const ProcessResult oddName = RunKroGif({"no\nsuch.png", "out.gif"});
  EXPECT_EQ("kro-gif: cannot read no?such.png: No such file or directory\n", oddName.err);
}

TEST(KroGifRefusals, AnOutputThatCannotBeWrittenGetsOneLine) {
  ScratchDir dir;
  WriteFileBytes("in.png", EncodePicture(CellGrid(64, 48, 2, 2), ".png"));
  const ProcessResult run = RunKroGif({"in.png", "no/such/dir/out.gif"});
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(
      "kro-gif: cannot write no/such/dir/out.gif: making the new file beside the old one: No such file or directory\n",
      run.err);
}

TEST(KroGifRefusals, ACommandLineNotUnderstoodGetsTheUsageAndExitCodeTwo) {
  ScratchDir dir;
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"one.png"}, {"a", "b", "c"}}) {
    const ProcessResult run = RunKroGif(words);
    EXPECT_EQ(2, run.exitCode) << words.size() << " words";
    EXPECT_TRUE(run.err.starts_with("Usage: kro-gif [--dither] [--crop] [--verbose] [--] INPUT OUTPUT.gif\n"))
        << run.err;
  }
  const ProcessResult unknown = RunKroGif({"--sharp", "in.png", "out.gif"});
  EXPECT_EQ(2, unknown.exitCode);
  EXPECT_EQ("kro-gif: unknown option --sharp (kro-gif --help shows the usage)\n", unknown.err);
  const ProcessResult help = RunKroGif({"--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_TRUE(help.out.starts_with("Usage: kro-gif")) << help.out;
  EXPECT_EQ("", help.err);
  // Every word the command line takes has its own line in the help, short and long
  // spellings together, and each is taken (an unknown one is refused with exit code 2).
  for (const char* option : {"  -d, --dither ", "  -c, --crop ", "  -v, --verbose ", "  -h, --help ", "  -- "}) {
    EXPECT_NE(std::string::npos, help.out.find(std::string("\n") + option)) << option << " in\n" << help.out;
  }
  for (const char* word : {"-d", "--dither", "-c", "--crop", "-v", "--verbose", "-h", "--help"}) {
    EXPECT_NE(2, RunKroGif({word, "nothing.png", "out.gif"}).exitCode) << word;
  }
  // The limits it reads within, as they stand in the README.
  EXPECT_NE(std::string::npos, help.out.find("a file of 256 MB, 30000 pixels a side, 100 million in all, 512 MB"))
      << help.out;
}

TEST(KroGifRefusals, TextLostOnStandardOutputFailsTheRun) {
  ScratchDir dir;
  WriteFileBytes("in.png", EncodePicture(CellGrid(64, 48, 2, 2), ".png"));
  for (const char* words : {"--help", "-v in.png out.gif"}) {
    const ProcessResult run = RunProcess(
        {"/bin/sh", "-c", "\"$0\" " + std::string(words) + " >/dev/full", ProgramPath("kro-gif")}, {}, "", 120);
    EXPECT_EQ(1, run.exitCode) << words;
    EXPECT_EQ("kro-gif: cannot write to standard output: No space left on device\n", run.err) << words;
  }
}

TEST(KroGifRefusals, AFileNamedLikeAnOptionIsTakenAfterTwoDashes) {
  ScratchDir dir;
  WriteFileBytes("-in.png", EncodePicture(CellGrid(64, 48, 2, 2), ".png"));
  const ProcessResult run = RunKroGif({"--", "-in.png", "-out.gif"});
  EXPECT_EQ(0, run.exitCode) << run.Describe();
  EXPECT_EQ("GIF87a", Text(ReadFileBytes("-out.gif")).substr(0, 6));
}

}  // namespace
