// PackRuns and UnpackRuns on standard tiles, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/image_block.h"
#include "picpak/codec.h"
#include "tests/picpak/picture_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Tile { PictureLike, AllEqual, WorstCase };

// The returned bytes depend on nothing but `kind`, so two benchmarks given the same argument work
// on the same tile. A `kind` other than the first two gets the worst case.
Bytes MakeTile(int kind) {
  Bytes tile(TileBlockLength);
  if (kind == PictureLike) {
    FillPictureLike(tile.data(), tile.size(), 1);
    return tile;
  }
  for (size_t i = 0; i < tile.size(); ++i) {
    // Neighbours in the worst case differ by 7 modulo 256: 1, 8, 15 and so on, with 253 at i = 36
    // followed by 4 at i = 37, so the wrap makes no run either.
    tile[i] = kind == AllEqual ? 0x55 : uint8_t(i * 7 + 1);  // the worst case: never three equal bytes in a row
  }
  return tile;
}

void SetBytes(benchmark::State& state) {
  // The unpacked tile size is counted even where the stream is shorter, which lets the rates be
  // compared directly with memcpy.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TileBlockLength));
}

void BM_PackRuns(benchmark::State& state) {
  Bytes tile = MakeTile(int(state.range(0)));
  // PackRuns is not told the room in `out`, so the full capacity must be there beforehand;
  // allocating here also keeps it out of the timing.
  Bytes out(PackedCapacity(TileBlockLength));
  uint32_t clen = 0;
  for (auto _ : state) {
    clen = PackRuns(tile.data(), TileBlockLength, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["Clen"] = clen;
  SetBytes(state);
}

void BM_UnpackRuns(benchmark::State& state) {
  Bytes tile = MakeTile(int(state.range(0)));
  Bytes stream(PackedCapacity(TileBlockLength));
  // Packing fills the full-capacity buffer first, then the resize cuts it to the returned length,
  // so UnpackRuns is given just the packed bytes.
  stream.resize(PackRuns(tile.data(), TileBlockLength, stream.data()));
  Bytes out(TileBlockLength + 128);
  for (auto _ : state) {
    benchmark::DoNotOptimize(UnpackRuns(stream.data(), uint32_t(stream.size()), out.data(), uint32_t(out.size())));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  Bytes tile = MakeTile(PictureLike);
  Bytes out(TileBlockLength);
  for (auto _ : state) {
    std::memcpy(out.data(), tile.data(), TileBlockLength);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// Argument: 0 picture-like, 1 all equal, 2 worst case.
BENCHMARK(BM_PackRuns)->Arg(PictureLike)->Arg(AllEqual)->Arg(WorstCase);
BENCHMARK(BM_UnpackRuns)->Arg(PictureLike)->Arg(AllEqual)->Arg(WorstCase);
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
