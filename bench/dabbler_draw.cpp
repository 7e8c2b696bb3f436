// DABBLER's redraws on a standard tile: all cells from PixelBuffer, and the whole
// command of ! and of R (pixels read back, the copy written, all cells drawn), on the
// headless screen model.
#include <benchmark/benchmark.h>

#include "common/image_block.h"
#include "dabbler/canvas.h"
#include "dabbler/commands.h"

namespace {

using Redraw = void (*)(Pc& pc, Dabbler& d);

// The bodies run inside RunProgram and take their benchmark from here.
benchmark::State* currentState = nullptr;
Redraw currentRedraw = nullptr;

void MakeStandardTile(uint8_t* block) {
  SetBlockHeader(block, TileWidth - 1, TileHeight - 1);
  uint32_t seed = 12345;
  for (uint32_t i = BlockHeaderBytes; i < TileBlockLength; ++i) {
    seed = seed * 1103515245u + 12345u;
    block[i] = uint8_t(seed >> 16);
  }
}

int RedrawBody(Pc& pc) {
  Dabbler* d = new Dabbler{};
  d->PixelBuffer = GetMem(pc, PixelBufferBytes);
  EnterGraphics(pc, "");
  MakeStandardTile(d->BlockBuffer);
  DrawBlock(pc, LifeSizeLeft, LifeSizeTop, d->BlockBuffer, Copy);
  d->WidthLess1 = TileWidth - 1;
  d->HeightLess1 = TileHeight - 1;
  d->Columns = TileWidth;
  d->Rows = TileHeight;
  DrawGrid(pc, *d);
  ReadLifeSize(pc, *d);
  for (auto _ : *currentState) {
    currentRedraw(pc, *d);
    benchmark::ClobberMemory();
  }
  currentState->SetItemsProcessed(int64_t(currentState->iterations()) * TileWidth * TileHeight);
  delete d;
  return 0;
}

void RunRedraw(benchmark::State& state, Redraw redraw) {
  currentState = &state;
  currentRedraw = redraw;
  PcOptions options;
  options.video = "headless";
  options.inputScript = "";  // no script (and none from KRO_INPUT): the bodies never wait for input
  const char* argv[] = {"dabbler", nullptr};
  if (RunProgram(options, 1, argv, RedrawBody) != 0) state.SkipWithError("the body stopped");
}

void BM_DrawAllCells(benchmark::State& state) { RunRedraw(state, DrawAllCells); }
void BM_ShiftDown(benchmark::State& state) { RunRedraw(state, ShiftDown); }
void BM_MirrorPicture(benchmark::State& state) { RunRedraw(state, MirrorPicture); }

}  // namespace

BENCHMARK(BM_DrawAllCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftDown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MirrorPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
