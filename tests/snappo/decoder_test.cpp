// SNAPPO's reader and decoder over files in memory: pictures written by giflib, decoded
// by SNAPPO onto a 640 x 350 screen and compared pixel by pixel with giflib's decoding;
// hand-made streams for the decoder's own rules; damaged and truncated files.
#include <gtest/gtest.h>

#include <random>

#include "snappo/capture.h"
#include "tests/snappo/gif_fixture.h"

namespace {

constexpr uint16_t Clear = 16, End = 17;  // minimum code size 4

// ---------------------------------------------------------------- giflib pictures

struct GiflibCase {
  const char* name;
  int width, height, meanRun;
  GifOptions options;
  bool expectJoin;
};

const GiflibCase GiflibCases[] = {
    {"FullNoiseJoined", 640, 350, 3, {false, ColourTables::Global}, true},
    {"FullNoiseInterlacedJoined", 640, 350, 3, {true, ColourTables::Global}, true},
    {"FullNoNoTableInterlaced", 640, 350, 3, {true, ColourTables::None}, true},
    {"FullLocalTableOnly", 640, 350, 6, {false, ColourTables::Local}, false},
    {"FullGlobalAndLocalInterlaced", 640, 350, 6, {true, ColourTables::GlobalAndLocal}, false},
    {"FullLongRuns", 640, 350, 40, {false, ColourTables::Global}, false},
    {"FullLongRunsNoTable", 640, 350, 40, {false, ColourTables::None}, false},
    {"NarrowInterlaced", 181, 121, 2, {true, ColourTables::Global}, false},
    {"NarrowPlain", 300, 17, 2, {false, ColourTables::Global}, false},
    {"PlacedAt100x50", 200, 100, 2, {false, ColourTables::Global, 4, 100, 50}, false},
    {"TwoColours", 640, 350, 2, {false, ColourTables::Global, 1}, false},
    {"FourColoursInterlaced", 333, 222, 2, {true, ColourTables::Global, 2}, false},
    {"EightColoursJoined", 640, 350, 2, {false, ColourTables::Global, 3}, true},
    {"OnePixel", 1, 1, 1, {false, ColourTables::Global}, false},
    // Interlaced pictures too low for every pass: a pass without rows is passed over.
    {"InterlacedFourRows", 90, 4, 2, {true, ColourTables::Global}, false},
    {"InterlacedThreeRows", 90, 3, 2, {true, ColourTables::Global}, false},
    {"InterlacedTwoRows", 90, 2, 2, {true, ColourTables::Global}, false},
    {"InterlacedFiveRows", 90, 5, 2, {true, ColourTables::Global}, false},
    // Four colours used of a 16-entry table: minimum code size 2, so the codes 6 to 15
    // are table codes although they are not above the pixel mask 15.
    {"FourColoursOfSixteenInterlaced", 640, 350, 3, {true, ColourTables::Global, 2, 0, 0, 4}, false},
    // A local table gives the depth of the pixels, whatever the screen flags announce:
    // giflib's own flags without a global table (256 colours), a global table of 2 or 4.
    {"LocalTableOnlyWithGiflibsFlags", 32, 8, 2, {false, ColourTables::Local, 4, 0, 0, 0, true}, false},
    {"FullLocalTableOnlyWithGiflibsFlags", 640, 350, 6, {true, ColourTables::Local, 4, 0, 0, 0, true}, false},
    {"TwoEntryGlobalSixteenEntryLocal", 32, 8, 2, {false, ColourTables::GlobalAndLocal, 4, 0, 0, 1}, false},
    {"FourEntryGlobalSixteenEntryLocalFull", 640, 350, 3, {true, ColourTables::GlobalAndLocal, 4, 0, 0, 2}, true},
    {"EightEntryLocalOverSixteenEntryGlobal", 200, 50, 2, {false, ColourTables::GlobalAndLocal, 3, 0, 0, 4}, false},
};

// The colour count the screen flags announce.
int AnnouncedColours(const GifOptions& options) {
  if (options.giflibScreenFlags) return 256;
  return 1 << (options.tableBitsPerPixel != 0 ? options.tableBitsPerPixel : options.bitsPerPixel);
}

void PrintTo(const GiflibCase& c, std::ostream* os) { *os << c.name; }

class SnappoGiflibPictures : public testing::TestWithParam<GiflibCase> {};

TEST_P(SnappoGiflibPictures, EveryPixelAsGiflibDecodesIt) {
  const GiflibCase& c = GetParam();
  Picture picture =
      NoisePicture(c.width, c.height, uint32_t(c.width * 7 + c.meanRun), c.meanRun, c.options.bitsPerPixel);
  Bytes file = EncodeGif(picture, c.options);
  Picture reference = DecodeWithGiflib(file);
  ASSERT_EQ(reference.pixels, picture.pixels) << "giflib does not read back its own file";

  TestScreen screen;
  MemoryGifResult result = DecodeOnto(file, screen);
  EXPECT_EQ(result.end, MemoryGifEnd::EndCode);
  EXPECT_EQ(result.header.ImageWidth, c.width);
  EXPECT_EQ(result.header.ImageHeight, c.height);
  EXPECT_EQ(result.header.Interlaced, c.options.interlaced);
  EXPECT_EQ(result.header.ColourCount, AnnouncedColours(c.options));
  // A join needs more than 64000 bytes of stream, which at 12 bits a code is more than
  // 42000 codes: the 4096-entry table has been filled and cleared many times over.
  EXPECT_EQ(result.joined, c.expectJoin) << "unblocked " << result.unblockedBytes << " bytes";
  EXPECT_EQ(CompareScreen(screen, reference), "");
  EXPECT_EQ(screen.plots, uint64_t(c.width) * uint64_t(c.height));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SnappoGiflibPictures, testing::ValuesIn(GiflibCases),
                         [](const testing::TestParamInfo<GiflibCase>& info) { return info.param.name; });

TEST(SnappoGiflibPictures, ColourTableOfTheFileIsKeptButALocalTableIsNot) {
  Picture picture = NoisePicture(40, 20, 5, 3);
  TestScreen screen;
  MemoryGifResult result = DecodeOnto(EncodeGif(picture, {false, ColourTables::GlobalAndLocal}), screen);
  EXPECT_TRUE(result.header.globalTable);
  EXPECT_EQ(result.header.RedTable[9], 0x55);
  EXPECT_EQ(result.header.BlueTable[9], 0xFF);
  EXPECT_EQ(result.header.EgaValueTable[6], 20);
  EXPECT_EQ(result.header.minCodeSize, 4);

  result = DecodeOnto(EncodeGif(picture, {false, ColourTables::Local}), screen);
  EXPECT_FALSE(result.header.globalTable);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(result.header.EgaValueTable[i], 0) << i;
  EXPECT_EQ(result.end, MemoryGifEnd::EndCode);

  // A two-entry global table under a 16-entry local one: the colours are the global
  // table's two, the pixels are decoded 4 bits deep.
  result = DecodeOnto(EncodeGif(picture, {false, ColourTables::GlobalAndLocal, 4, 0, 0, 1}), screen);
  EXPECT_EQ(result.header.ColourCount, 2);
  EXPECT_EQ(result.header.EgaValueTable[1], EgaValue(StandardRgb[1][0], StandardRgb[1][1], StandardRgb[1][2]));
  for (int i = 2; i < 256; ++i) ASSERT_EQ(result.header.EgaValueTable[i], 0) << i;
  EXPECT_EQ(result.header.PixelMask, 15);
  EXPECT_EQ(CompareScreen(screen, picture), "");
}

TEST(SnappoGiflibPictures, ALocalTableOfMoreThan16ColoursIsRefusedUnderA16ColourGlobalOne) {
  Picture picture = NoisePicture(40, 20, 5, 3, 8);
  TestScreen screen;
  MemoryGifResult result = DecodeOnto(EncodeGif(picture, {false, ColourTables::GlobalAndLocal, 8, 0, 0, 4}), screen);
  EXPECT_EQ(result.header.ColourCount, 16);
  EXPECT_EQ(result.end, MemoryGifEnd::NotDecodable);
  EXPECT_EQ(screen.plots, 0u);
}

TEST(SnappoInterlace, TenRowsAreDrawnInPassOrder) {
  Picture picture{1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  TestScreen screen;
  screen.keep = 10;
  DecodeOnto(EncodeGif(picture, {true, ColourTables::Global}), screen);
  EXPECT_EQ(screen.order, (std::vector<uint8_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  EXPECT_EQ(CompareScreen(screen, picture), "");
}

// ---------------------------------------------------------------- hand-made streams

struct Code {
  uint16_t value;
  int width;
};

struct StreamCase {
  const char* name;
  std::vector<Code> codes;
  std::vector<uint8_t> pixels;  // drawn in this order from (0, 0)
  MemoryGifEnd end;
};

const StreamCase StreamCases[] = {
    // Code 18 right after the root 3: the string of 3 plus its own first pixel.
    {"CodeEqualToNextCodeAfterRoot",
     {{Clear, 5}, {3, 5}, {18, 5}, {18, 5}, {End, 5}},
     {3, 3, 3, 3, 3},
     MemoryGifEnd::EndCode},
    // 18 = "1 2", 19 = "2 1"; 20 is being defined: "1 2" + 1, then used again.
    {"CodeEqualToNextCodeAfterString",
     {{Clear, 5}, {1, 5}, {2, 5}, {18, 5}, {20, 5}, {20, 5}, {End, 5}},
     {1, 2, 1, 2, 1, 2, 1, 1, 2, 1},
     MemoryGifEnd::EndCode},
    // The code after a clear code is drawn as a root: the end code gives colour 17 & 15.
    {"ClearThenEndCode", {{Clear, 5}, {5, 5}, {6, 5}, {Clear, 5}, {End, 5}, {3, 5}}, {5, 6, 1}, MemoryGifEnd::EndCode},
    // Without a first clear code the start values hold: OldCode 0, so 18 = "0 2".
    {"NoFirstClearCode", {{2, 5}, {3, 5}, {18, 5}, {End, 5}}, {2, 3, 0, 2}, MemoryGifEnd::EndCode},
    // A first code beyond the table: OldCode 0 and FirstPixel 0 give "0 0".
    {"FirstCodeBeyondTable", {{25, 5}, {End, 5}}, {0, 0}, MemoryGifEnd::EndCode},
    // The code width grows when NextCode reaches 32: a root and 14 entries after the clear code.
    // clang-format off
    {"WidthGrowsToSix",
     {{Clear, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5},
      {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 6}, {End, 6}},
     std::vector<uint8_t>(16, 1),
     MemoryGifEnd::EndCode},
    // clang-format on
    // No end code: decoding stops where the data end.
    {"MissingEndCode", {{Clear, 5}, {4, 5}, {5, 5}, {6, 5}}, {4, 5, 6}, MemoryGifEnd::DataLimit},
    {"EmptyStream", {}, {}, MemoryGifEnd::DataLimit},
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class SnappoHandMadeStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(SnappoHandMadeStreams, DrawTheirStrings) {
  const StreamCase& c = GetParam();
  CodeWriter writer;
  for (const Code& code : c.codes) writer.Put(code.value, code.width);
  TestScreen screen;
  screen.keep = 4096;
  MemoryGifResult result = DecodeOnto(WrapStream(writer.bytes, 640, 350), screen);
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(screen.order, c.pixels);
  for (size_t i = 0; i < c.pixels.size(); ++i) ASSERT_EQ(screen.At(int(i), 0), c.pixels[i]) << "x " << i;
  EXPECT_EQ(screen.At(int(c.pixels.size()), 0), 7);
}

INSTANTIATE_TEST_SUITE_P(Rules, SnappoHandMadeStreams, testing::ValuesIn(StreamCases),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// A string the screen still shows is copied from there instead of walked along the table.
// The copies must draw exactly what the walk draws, also for the streams that break the
// GIF rules (codes past the one being defined, a table code right after a clear code,
// chains that loop) and for pictures whose rows end before the screen's or run past it.
TEST(SnappoHandMadeStreams, StringsCopiedFromTheScreenAreTheWalkedOnes) {
  std::mt19937 random(2026);
  for (int stream = 0; stream < 300; ++stream) {
    // Mostly table codes near the end of the table, now and then a clear or a root.
    CodeWriter writer;
    int next = 18, width = 5;
    for (int i = 0; i < 3000; ++i) {
      const uint32_t pick = random() % 100;
      uint32_t code = pick < 3 ? Clear : pick < 20 ? random() % 16 : uint32_t(next) - random() % 6;
      if (code == End) code = 3;
      writer.Put(code, width);
      if (code == Clear) {
        next = 18, width = 5;
      } else if (next < 4096 && ++next >= (1 << width) && width < 12) {
        ++width;
      }
    }
    const int sizes[][2] = {{640, 350}, {100, 30}, {700, 400}, {0, 5}};
    const int* size = sizes[stream % 4];
    const Bytes file = WrapStream(writer.bytes, size[0], size[1], 4, stream % 8 == 1);
    TestScreen copied, walked;
    const MemoryGifResult copy = DecodeOnto(file, copied);
    DecodeHooks walkOnly = ScreenHooks(walked);
    walkOnly.screen = nullptr;
    MemoryGifResult walk;
    DecodeGifBytes(file.data(), file.size(), walkOnly, walk);
    EXPECT_EQ(copy.end, walk.end) << stream;
    EXPECT_EQ(copied.plots, walked.plots) << stream;
    ASSERT_EQ(copied.pixels, walked.pixels) << "stream " << stream << ", " << size[0] << " x " << size[1];
  }
}

TEST(SnappoHandMadeStreams, ChainThatLoopsIsCutAtTheStackSize) {
  // 30 is sent before it exists, so it becomes OldCode when entry 30 is made: entry 30
  // has itself as prefix, and its walk would never reach a root.
  CodeWriter writer;
  writer.Put(Clear, 5);
  for (int i = 0; i < 12; ++i) writer.Put(1, 5);  // entries 18..28
  writer.Put(30, 5);                              // entry 29, OldCode 30
  writer.Put(1, 5);                               // entry 30 = (30, 1)
  writer.Put(30, 5);                              // the looping walk
  writer.Put(End, 6);
  TestScreen screen;
  screen.keep = 2000;
  MemoryGifResult result = DecodeOnto(WrapStream(writer.bytes, 640, 350), screen);
  EXPECT_EQ(result.end, MemoryGifEnd::EndCode);
  ASSERT_EQ(screen.plots, 12u + 2u + 1u + 1025u);
  EXPECT_EQ(screen.order[15], 30 & 15) << "the walk's last code is taken as the first pixel";
  EXPECT_EQ(screen.order[16], 1);
  EXPECT_EQ(screen.order[1039], 1);
}

TEST(SnappoHandMadeStreams, CodesAbovePixelMaskAreTableCodes) {
  // Minimum code size 5 in a 16-colour picture: codes 16..31 are below the clear code
  // 32 but above the pixel mask, so they are looked up in the (zero) table: "0 0".
  CodeWriter writer;
  writer.Put(32, 6);
  writer.Put(3, 6);
  writer.Put(20, 6);
  writer.Put(33, 6);
  TestScreen screen;
  screen.keep = 10;
  DecodeOnto(WrapStream(writer.bytes, 640, 350, 5), screen);
  EXPECT_EQ(screen.order, (std::vector<uint8_t>{3, 0, 0}));
}

TEST(SnappoHandMadeStreams, FullTableTakesNoMoreEntries) {
  // 4200 root codes after one clear code: the table fills at 4096 and the width stays 12.
  CodeWriter writer;
  writer.Put(Clear, 5);
  int width = 5;
  uint32_t next = 18;
  writer.Put(2, width);
  for (int i = 0; i < 4200; ++i) {
    writer.Put(i % 2 ? 5 : 9, width);
    if (next < 4096) ++next;
    if (next >= (1u << width) && width < 12) ++width;
  }
  writer.Put(4095, 12);  // the last entry made
  writer.Put(End, 12);
  TestScreen screen;
  screen.keep = 5000;
  MemoryGifResult result = DecodeOnto(WrapStream(writer.bytes, 640, 350), screen);
  EXPECT_EQ(result.end, MemoryGifEnd::EndCode);
  ASSERT_EQ(screen.plots, 1u + 4200u + 2u);
  // Entry 4095 was made by the 4078th code after the first root (i = 4077, a 5) with the
  // code before it (i = 4076, a 9) as prefix: "9 5". Later codes made no entries.
  EXPECT_EQ(screen.order[4201], 9);
  EXPECT_EQ(screen.order[4202], 5);
}

// ---------------------------------------------------------------- the data buffers

// A stream of 5-bit codes that never ends: a clear code and seven roots 3, again and again.
std::vector<uint8_t> EndlessStream(size_t bytes) {
  CodeWriter writer;
  while (writer.bytes.size() < bytes) {
    writer.Put(Clear, 5);
    for (int i = 0; i < 7; ++i) writer.Put(3, 5);
  }
  writer.bytes.resize(bytes);
  return writer.bytes;
}

TEST(SnappoDataBuffers, DecodingStopsAt127000BytesOfStream) {
  for (size_t length : {size_t(128000), size_t(140000)}) {
    TestScreen screen;
    MemoryGifResult result = DecodeOnto(WrapStream(EndlessStream(length), 640, 350), screen);
    EXPECT_EQ(result.end, MemoryGifEnd::DataLimit);
    EXPECT_TRUE(result.joined);
    EXPECT_EQ(result.unblockedBytes, 128000u) << "unblocking stops when both buffers are full";
    // 127000 bytes hold 203200 codes: 25400 groups of a clear code and seven pixels.
    constexpr uint64_t drawn = 25400 * 7;
    EXPECT_EQ(screen.plots, drawn);
    EXPECT_EQ(screen.At(int(drawn % 640) - 1, int(drawn / 640)), 3);
    EXPECT_EQ(screen.At(int(drawn % 640), int(drawn / 640)), 7);
    EXPECT_EQ(screen.At(639, 349), 7);
  }
}

TEST(SnappoDataBuffers, Exactly64000BytesReserveTheSecondBufferWithoutJoin) {
  Picture picture = NoisePicture(640, 350, 11, 12);
  Bytes file = EncodeGif(picture);
  // Re-block the stream padded with zero bytes after its end code to exactly 64000 bytes.
  size_t at = 13 + 48 + 11;
  std::vector<uint8_t> stream;
  while (file[at] != 0) {
    stream.insert(stream.end(), file.begin() + long(at) + 1, file.begin() + long(at) + 1 + file[at]);
    at += 1 + size_t(file[at]);
  }
  ASSERT_LT(stream.size(), 63000u);
  stream.resize(64000, 0);
  TestScreen screen;
  MemoryGifResult result = DecodeOnto(WrapStream(stream, 640, 350), screen);
  EXPECT_EQ(result.end, MemoryGifEnd::EndCode);
  EXPECT_TRUE(result.secondBufferUsed);
  EXPECT_EQ(result.unblockedBytes, 64000u);
  EXPECT_FALSE(result.joined);
  EXPECT_EQ(CompareScreen(screen, picture), "");
}

TEST(SnappoDataBuffers, LengthByteAtTheEndOfARecordComesFromTheNextRecord) {
  Picture picture = NoisePicture(640, 350, 3, 3);
  Bytes file = EncodeGif(picture, {true});
  // Shift the stream with a first sub-block of such a size that a later length byte
  // lands exactly at file offset 64000 (sub-blocks of 255 after the first).
  size_t at = 13 + 48 + 11;
  std::vector<uint8_t> stream;
  while (file[at] != 0) {
    stream.insert(stream.end(), file.begin() + long(at) + 1, file.begin() + long(at) + 1 + file[at]);
    at += 1 + size_t(file[at]);
  }
  size_t first = (64000 - 72) % 256;  // then (64000 - 72 - first) / 256 blocks of 255 + 1
  ASSERT_GT(first, 0u);
  Bytes shifted(file.begin(), file.begin() + 72);
  shifted.push_back(uint8_t(first - 1));
  shifted.insert(shifted.end(), stream.begin(), stream.begin() + long(first - 1));
  for (size_t i = first - 1; i < stream.size(); i += 255) {
    size_t n = std::min<size_t>(255, stream.size() - i);
    shifted.push_back(uint8_t(n));
    shifted.insert(shifted.end(), stream.begin() + long(i), stream.begin() + long(i + n));
  }
  shifted.push_back(0);
  ASSERT_EQ(shifted[64000], 255) << "a length byte sits at offset 64000";
  TestScreen screen;
  MemoryGifResult result = DecodeOnto(shifted, screen);
  EXPECT_EQ(result.end, MemoryGifEnd::EndCode);
  EXPECT_EQ(CompareScreen(screen, picture), "");
}

// ---------------------------------------------------------------- damaged files

TEST(SnappoDamagedFiles, EveryTruncatedPrefixEndsCleanly) {
  Picture picture = NoisePicture(120, 40, 9, 2);
  Bytes file = EncodeGif(picture, {true});
  for (size_t length = 0; length < file.size(); ++length) {
    Bytes prefix(file.begin(), file.begin() + long(length));
    TestScreen screen;
    MemoryGifResult result = DecodeOnto(prefix, screen);
    ASSERT_NE(result.end, MemoryGifEnd::Escape) << length;
    ASSERT_LE(screen.plots, 4000000u) << length;
    if (length < 6) {
      ASSERT_EQ(result.end, MemoryGifEnd::NotGif) << length;
    }
  }
}

TEST(SnappoDamagedFiles, TruncatedLongStreamsEndCleanly) {
  Picture picture = NoisePicture(640, 350, 21, 3);
  Bytes file = EncodeGif(picture, {false});
  for (size_t length = 72; length < file.size(); length += 4999) {
    Bytes prefix(file.begin(), file.begin() + long(length));
    TestScreen screen;
    MemoryGifResult result = DecodeOnto(prefix, screen);
    ASSERT_NE(result.end, MemoryGifEnd::NotGif) << length;
  }
}

TEST(SnappoDamagedFiles, SignatureMustBeGif87a) {
  Bytes file = EncodeGif(NoisePicture(8, 8, 1, 1));
  TestScreen screen;
  for (const char* signature : {"GIF89a", "gif87a", "GIF87b"}) {
    Bytes changed = file;
    std::copy(signature, signature + 6, changed.begin());
    EXPECT_EQ(DecodeOnto(changed, screen).end, MemoryGifEnd::NotGif) << signature;
  }
  EXPECT_EQ(DecodeOnto(Bytes{}, screen).end, MemoryGifEnd::NotGif);
  EXPECT_EQ(DecodeOnto(file, screen).end, MemoryGifEnd::EndCode);
}

TEST(SnappoDamagedFiles, CodeSizeAndColourDepthOutsideTheDecoder) {
  struct Case {
    int m, bitsPerPixel;
    bool decodable;
  } cases[] = {{0, 4, false},   {1, 4, false}, {2, 4, true},  {8, 4, true}, {9, 4, false},
               {255, 4, false}, {4, 5, false}, {8, 8, false}, {2, 1, true}};
  for (const Case& c : cases) {
    GifHeader header;
    header.minCodeSize = uint8_t(c.m);
    header.BitsPerPixel = uint8_t(c.bitsPerPixel);
    EXPECT_EQ(DecodablePicture(header), c.decodable) << c.m << " " << c.bitsPerPixel;
  }
  CodeWriter writer;
  writer.Put(Clear, 5);
  TestScreen screen;
  EXPECT_EQ(DecodeOnto(WrapStream(writer.bytes, 640, 350, 9), screen).end, MemoryGifEnd::NotDecodable);
  EXPECT_EQ(screen.plots, 0u);
}

// ---------------------------------------------------------------- the keyboard during decoding

TEST(SnappoKeyboard, EscapeHookEndsTheDecodeAfterTheCurrentCode) {
  CodeWriter writer;
  writer.Put(Clear, 5);
  for (int i = 0; i < 10; ++i) writer.Put(6, 5);
  writer.Put(End, 5);
  struct Counter {
    TestScreen screen;
    int codes = 0;
  } counter;
  DecodeHooks hooks = ScreenHooks(counter.screen);
  hooks.context = &counter;
  hooks.plot = [](void* context, int x, int y, const uint8_t* colours, int count) {
    for (int i = 0; i < count; ++i)
      static_cast<Counter*>(context)->screen.pixels[size_t(y) * 640 + size_t(x + i)] = colours[i];
  };
  hooks.escape = [](void* context) { return ++static_cast<Counter*>(context)->codes == 4; };
  Bytes file = WrapStream(writer.bytes, 640, 350);
  MemoryGifResult result;
  DecodeGifBytes(file.data(), file.size(), hooks, result);
  EXPECT_EQ(result.end, MemoryGifEnd::Escape);
  EXPECT_EQ(counter.screen.At(3, 0), 6);
  EXPECT_EQ(counter.screen.At(4, 0), 7);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- colour values

TEST(SnappoColours, LevelsAreTheTopTwoBitsWithOneAndTwoExchanged) {
  const std::pair<int, int> levels[] = {{0, 0},   {63, 0},  {64, 2},  {85, 2},  {127, 2},
                                        {128, 1}, {170, 1}, {191, 1}, {192, 3}, {255, 3}};
  for (auto [component, level] : levels) EXPECT_EQ(ColourLevel(uint8_t(component)), level) << component;
}

TEST(SnappoColours, EgaValuesAndPaletteLines) {
  struct Case {
    uint8_t r, g, b, ega;
  } cases[] = {{0, 0, 170, 1},    {170, 85, 0, 20},    {85, 85, 255, 57},
               {255, 85, 85, 60}, {255, 255, 255, 63}, {0, 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(EgaValue(c.r, c.g, c.b), c.ega) << int(c.r) << " " << int(c.g) << " " << int(c.b);
  GifHeader header;
  header.RedTable[6] = 170, header.GreenTable[6] = 85, header.BlueTable[6] = 0;
  header.RedTable[15] = header.GreenTable[15] = header.BlueTable[15] = 255;
  EXPECT_EQ(PaletteLine(header, 6), "6 1 2 0\r\n");
  EXPECT_EQ(PaletteLine(header, 15), "15 3 3 3\r\n");
  EXPECT_EQ(PaletteLine(header, 200), "200 0 0 0\r\n");
}

TEST(SnappoColours, ColourMapTakesTheLastMatchAboveZero) {
  PaletteRecord standard{16, {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63}};
  uint8_t ega[256] = {};
  uint8_t map[16];
  BuildColourMap(standard, ega, map);  // no colour table: every value 0 matches colour 0 only
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map[i], i);

  ega[3] = 60;  // (255, 85, 85): the look of colour 12
  ega[5] = 0;   // black
  ega[9] = 7;   // the look of colour 7
  ega[12] = 3;
  BuildColourMap(standard, ega, map);
  EXPECT_EQ(map[3], 12);
  EXPECT_EQ(map[5], 5);
  EXPECT_EQ(map[9], 7);
  EXPECT_EQ(map[12], 3);
  EXPECT_EQ(map[0], 0);

  PaletteRecord doubled = standard;
  doubled.colours[14] = 60;  // two colour numbers with one look: the later one is taken
  BuildColourMap(doubled, ega, map);
  EXPECT_EQ(map[3], 14);
}

}  // namespace
