// The run-length codec: every example of the format's table both ways, the fixed sizes,
// round trips, and damaged streams that must stay inside their buffers.
#include "picpak/codec.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/scratch.h"

namespace {

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Both ends are included. The counter is an int so that the loop would also end for `to` = 255,
// where a uint8_t would wrap to 0.
Bytes Counting(uint8_t from, uint8_t to) {
  Bytes b;
  for (int v = from; v <= to; ++v) b.push_back(uint8_t(v));
  return b;
}

// The buffer is cut to the length PackRuns returns, so comparing results checks the length as well
// as the bytes.
Bytes Pack(const Bytes& input) {
  Bytes out(PackedCapacity(uint32_t(input.size())));  // exactly the promised room
  out.resize(PackRuns(input.data(), uint32_t(input.size()), out.data()));
  return out;
}

// `capacity` is the room offered, not the expected length; the result is cut to what UnpackRuns
// reports.
Bytes Unpack(const Bytes& stream, uint32_t capacity) {
  Bytes out(capacity);
  out.resize(UnpackRuns(stream.data(), uint32_t(stream.size()), out.data(), capacity));
  return out;
}

struct Example {
  const char* what;
  Bytes input;
  Bytes stream;
};

// A count byte with the high bit set repeats the next byte (0x83 0x41 is three 41s); without it,
// that many bytes follow as they are. Groups hold at most 127 bytes, and the packer puts an empty
// literal, 0x00, between two runs. A pair becomes a run only at the very start; later it takes
// three equal bytes, so 130 equal bytes end in 0x00 0x83, but 129 end in the literal 0x02 0x41
// 0x41.
std::vector<Example> Examples() {
  const Bytes b41 = {0x41};
  return {
      {"41", {0x41}, {0x01, 0x41}},
      {"41 41", {0x41, 0x41}, {0x82, 0x41}},
      {"41 41 41", {0x41, 0x41, 0x41}, {0x83, 0x41}},
      {"41 42", {0x41, 0x42}, {0x02, 0x41, 0x42}},
      {"41 42 42", {0x41, 0x42, 0x42}, {0x03, 0x41, 0x42, 0x42}},
      {"41 42 42 42", {0x41, 0x42, 0x42, 0x42}, {0x01, 0x41, 0x83, 0x42}},
      {"41 41 42", {0x41, 0x41, 0x42}, {0x82, 0x41, 0x01, 0x42}},
      {"41 41 42 42", {0x41, 0x41, 0x42, 0x42}, {0x82, 0x41, 0x02, 0x42, 0x42}},
      {"41 42 43 43 44", {0x41, 0x42, 0x43, 0x43, 0x44}, {0x05, 0x41, 0x42, 0x43, 0x43, 0x44}},
      {"41 42 42 42 41", {0x41, 0x42, 0x42, 0x42, 0x41}, {0x01, 0x41, 0x83, 0x42, 0x01, 0x41}},
      {"41 41 41 42 42 42", {0x41, 0x41, 0x41, 0x42, 0x42, 0x42}, {0x83, 0x41, 0x00, 0x83, 0x42}},
      {"41 42 x5",
       {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42},
       {0x0A, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}},
      {"41 x 127", Repeat(0x41, 127), {0xFF, 0x41}},
      {"41 x 128", Repeat(0x41, 128), {0xFF, 0x41, 0x01, 0x41}},
      {"41 x 129", Repeat(0x41, 129), {0xFF, 0x41, 0x02, 0x41, 0x41}},
      {"41 x 130", Repeat(0x41, 130), {0xFF, 0x41, 0x00, 0x83, 0x41}},
      {"41 x 300", Repeat(0x41, 300), {0xFF, 0x41, 0x00, 0xFF, 0x41, 0x00, 0xAE, 0x41}},
      {"01..7F then 43 43 43", Join({Counting(1, 0x7F), {0x43, 0x43, 0x43}}),
       Join({{0x7F}, Counting(1, 0x7F), {0x00, 0x83, 0x43}})},
      {"01..7E then 43 43 43", Join({Counting(1, 0x7E), {0x43, 0x43, 0x43}}),
       Join({{0x7F}, Counting(1, 0x7E), {0x43, 0x02, 0x43, 0x43}})},
  };
}

TEST(PackRuns, EveryExampleOfTheFormatBothWays) {
  for (const Example& e : Examples()) {
    EXPECT_EQ(HexBytes(Pack(e.input), 400), HexBytes(e.stream, 400)) << "packing " << e.what;
    // The room is exactly the size of the input, so unpacking needs no slack.
    EXPECT_EQ(HexBytes(Unpack(e.stream, uint32_t(e.input.size())), 400), HexBytes(e.input, 400))
        << "unpacking " << e.what;
  }
}

TEST(PackRuns, AStandardTileOfEqualBytesTakes263Bytes) {
  Bytes tile(11138, 0x5A);
  // 11138 = 87 * 127 + 89: one full run, 86 more each behind an empty literal, and a last run of
  // 89 (0x80 + 89 = 0xD9). The sizes add up to 2 + 86 * 3 + 3 = 263.
  Bytes expected = {0xFF, 0x5A};
  for (int i = 0; i < 86; ++i) expected.insert(expected.end(), {0x00, 0xFF, 0x5A});
  expected.insert(expected.end(), {0x00, 0xD9, 0x5A});
  Bytes stream = Pack(tile);
  EXPECT_EQ(stream.size(), 263u);
  EXPECT_EQ(stream, expected);
  // With 128 bytes to spare, the output must still end where the stream does.
  EXPECT_EQ(Unpack(stream, 11138 + 128), tile);
}

TEST(PackRuns, TheWorstCaseIsNPlusOneBytePer127) {
  Bytes tile(11138);
  // Pairs after the start are packed as literals, and the changed first byte keeps the tile from
  // opening with a pair. Everything is then literal: 87 full groups and one of 89 cost 88 count
  // bytes, and 11138 + 88 = 11226.
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint8_t((i / 2) % 2 ? 0x11 : 0x22);  // pairs, never three
  tile[0] = 0x33;                                                                         // different first two bytes
  Bytes stream = Pack(tile);
  EXPECT_EQ(stream.size(), 11226u);
  EXPECT_EQ(stream.size(), PackedCapacity(11138));
  EXPECT_EQ(Unpack(stream, 11138 + 128), tile);
}

TEST(PackRuns, RoundTripsEveryKindOfInputUpTo65535Bytes) {
  // The fixed seed gives the same inputs in each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The sizes lie around one and two full groups (127 and 254), around the tile size of 11138, and
  // at the largest 16-bit length.
  const uint32_t sizes[] = {1, 2, 3, 126, 127, 128, 254, 255, 11137, 11138, 11139, 40000, 65535};
  for (uint32_t n : sizes) {
    for (int kind = 0; kind < 4; ++kind) {
      Bytes input(n);
      for (uint32_t i = 0; i < n; ++i) {
        switch (kind) {
          case 0: input[i] = uint8_t(random()); break;                          // noise
          case 1: input[i] = uint8_t(random() % 3); break;                      // short runs
          case 2: input[i] = uint8_t((i / (1 + random() % 300)) & 0xF); break;  // picture-like
          default: input[i] = 0xEE; break;                                      // one long run
        }
      }
      Bytes stream = Pack(input);
      ASSERT_LE(stream.size(), PackedCapacity(n));
      ASSERT_EQ(Unpack(stream, 65535), input) << "n=" << n << " kind=" << kind;
    }
  }
}

// With a length of zero neither pointer may be followed.
TEST(PackRuns, AnEmptyInputGivesAnEmptyStream) { EXPECT_EQ(PackRuns(nullptr, 0, nullptr), 0u); }

struct UnpackCase {
  const char* what;
  Bytes stream;
  uint32_t capacity;
  Bytes output;
};

TEST(UnpackRuns, AcceptsWhatTheEncoderNeverWritesAndStopsAtEitherEnd) {
  Bytes literal128 = Join({{0x80}, Counting(1, 128)});
  // 0x80 is a literal of 128 bytes and not a run of none, while 0x81 is a run of one. When the
  // stream or the room ends inside a group, the part that fits is kept: 0xFF 0x41 with room for 10
  // gives ten bytes.
  const UnpackCase cases[] = {
      {"empty stream", {}, 16, {}},
      {"empty groups only", {0x00, 0x00, 0x00}, 16, {}},
      {"empty groups between others", {0x01, 0x41, 0x00, 0x00, 0x82, 0x42, 0x00}, 16, {0x41, 0x42, 0x42}},
      {"0x80 and 128 bytes", literal128, 128, Counting(1, 128)},
      {"a run of one", {0x81, 0x41}, 16, {0x41}},
      {"literal cut short by the stream's end", {0x05, 0x41, 0x42}, 16, {0x41, 0x42}},
      {"run without its byte", {0x01, 0x41, 0x85}, 16, {0x41}},
      {"run longer than the room", {0xFF, 0x41}, 10, Repeat(0x41, 10)},
      {"literal longer than the room", {0x04, 1, 2, 3, 4, 0x82, 9}, 3, {1, 2, 3}},
      {"room full before the stream ends", {0x82, 7, 0x82, 8}, 2, {7, 7}},
      {"no room at all", {0x83, 7}, 0, {}},
  };
  for (const UnpackCase& c : cases) {
    // Exact-size buffers: the sanitizer catches any read or write past them.
    Bytes stream = c.stream;
    // An array of zero length is valid here, so the empty stream and the case without room go
    // through the same code.
    std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size() + 0]);
    std::copy(stream.begin(), stream.end(), in.get());
    std::unique_ptr<uint8_t[]> out(new uint8_t[c.capacity]);
    uint32_t n = UnpackRuns(in.get(), uint32_t(stream.size()), out.get(), c.capacity);
    EXPECT_EQ(HexBytes(Bytes(out.get(), out.get() + n)), HexBytes(c.output)) << c.what;
  }
}

}  // namespace
