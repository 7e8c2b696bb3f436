// The cost of a whole-file write on the host, by the way the file is put in place: a new
// file renamed over the old one, the old file written over where it lies through its redo
// journal (a file with another hard link), and for comparison the bare write over the old
// file that the journal makes safe. Sizes: a small library, a full one, a large picture
// output. Runs in the current directory (choose the disk with `cd`): flushes cost what the
// disk makes them cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace {

constexpr const char* Target = "bench-whole.dat";
constexpr const char* OtherLink = "bench-whole.link";

std::vector<uint8_t> Content(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + seed);
  return bytes;
}

void Prepare(size_t size, bool hardLinked) {
  ::unlink(Target);
  ::unlink(OtherLink);
  std::string why;
  const std::vector<uint8_t> old = Content(size, 0);
  WriteHostFileWhole(Target, old.data(), old.size(), why);
  if (hardLinked) ::link(Target, OtherLink);
}

// Alternating two contents, so every write changes the file.
void PutInPlace(benchmark::State& state, bool hardLinked) {
  const size_t size = size_t(state.range(0));
  Prepare(size, hardLinked);
  const std::vector<uint8_t> a = Content(size, 1), b = Content(size, 2);
  std::string why;
  bool flip = false;
  for (auto _ : state) {
    const std::vector<uint8_t>& bytes = (flip = !flip) ? a : b;
    if (WriteHostFileWhole(Target, bytes.data(), bytes.size(), why) != 0) state.SkipWithError(why.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  ::unlink(Target);
  ::unlink(OtherLink);
}

void BM_Replaced(benchmark::State& state) { PutInPlace(state, false); }
void BM_InPlaceJournalled(benchmark::State& state) { PutInPlace(state, true); }

// What a rewrite in place cost before it had a journal: write, cut, flush.
void BM_InPlaceBare(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  Prepare(size, true);
  const std::vector<uint8_t> a = Content(size, 1), b = Content(size, 2);
  bool flip = false;
  for (auto _ : state) {
    const std::vector<uint8_t>& bytes = (flip = !flip) ? a : b;
    int fd = ::open(Target, O_WRONLY | O_CLOEXEC);
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()) || ::ftruncate(fd, off_t(size)) != 0 ||
        ::fsync(fd) != 0) {
      state.SkipWithError("write");
    }
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  ::unlink(Target);
  ::unlink(OtherLink);
}

// 40 KiB: a library of a dozen tiles; 1 MiB; 10 MiB: near the largest library.
BENCHMARK(BM_Replaced)->Arg(40 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlaceJournalled)->Arg(40 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlaceBare)->Arg(40 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
