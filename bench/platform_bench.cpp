// Speed of the screen services on the model, one presented window frame, and the
// processor time an idle polling loop costs with the window open. The window figures need
// an X display: DISPLAY, or an Xvfb that this program starts for itself.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "common/image_block.h"
#include "platform/pc.h"
#include "platform/window_backend.h"
#include "tests/support/xvfb.h"

namespace {

std::unique_ptr<Pc> MakePc(const char* video) {
  auto pc = std::make_unique<Pc>();
  pc->options.video = video;
  StartDevices(*pc);
  EnterGraphics(*pc, "");
  return pc;
}

void Scatter(Pc& pc) {
  std::mt19937 random(1);
  for (auto& row : pc.screen.pixels)
    for (uint8_t& p : row) p = uint8_t(random() & 15);
}

void BM_DrawBlockTile(benchmark::State& state) {
  auto pc = MakePc("headless");
  Scatter(*pc);
  std::vector<uint8_t> tile(TileBlockLength);
  GrabBlock(*pc, 0, 0, TileWidth - 1, TileHeight - 1, tile.data());
  const BlockMode mode = state.range(0) ? Xor : Copy;
  int x = 0;
  for (auto _ : state) {
    DrawBlock(*pc, 200 + (x++ & 7), 100, tile.data(), mode);
    benchmark::ClobberMemory();
  }
  state.SetLabel(mode == Xor ? "Xor" : "Copy");
}
BENCHMARK(BM_DrawBlockTile)->Arg(0)->Arg(1);

void BM_GrabBlockTile(benchmark::State& state) {
  auto pc = MakePc("headless");
  Scatter(*pc);
  std::vector<uint8_t> tile(TileBlockLength);
  int x = 0;
  for (auto _ : state) {
    GrabBlock(*pc, 100 + (x & 7), 50, 100 + (x & 7) + TileWidth - 1, 50 + TileHeight - 1, tile.data());
    ++x;
    benchmark::DoNotOptimize(tile.data());
  }
}
BENCHMARK(BM_GrabBlockTile);

void BM_PlotPixel(benchmark::State& state) {
  auto pc = MakePc("headless");
  uint32_t i = 0;
  for (auto _ : state) {
    PlotPixel(*pc, int(i % ScreenWidth), int((i / ScreenWidth) % ScreenHeight), uint8_t(i & 15));
    ++i;
  }
}
BENCHMARK(BM_PlotPixel);

void BM_ReadPixel(benchmark::State& state) {
  auto pc = MakePc("headless");
  Scatter(*pc);
  uint32_t i = 0, sum = 0;
  for (auto _ : state) {
    sum += ReadPixel(*pc, int(i % ScreenWidth), int((i / ScreenWidth) % ScreenHeight));
    ++i;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadPixel);

void BM_FillRegionWholeScreen(benchmark::State& state) {
  auto pc = MakePc("headless");
  uint8_t colour = 7;
  for (auto _ : state) {
    SetFillColour(*pc, colour);
    FillRegion(*pc, 1, 1, 1);  // the whole screen: no pixel of colour 1
    colour = colour == 7 ? 8 : 7;
  }
  state.SetItemsProcessed(state.iterations() * ScreenPixels);
}
BENCHMARK(BM_FillRegionWholeScreen)->Unit(benchmark::kMicrosecond);

// A fill of a 10 x 10 box: its cost follows the pixels it fills, not the screen's size.
void BM_FillRegionSmallBox(benchmark::State& state) {
  auto pc = MakePc("headless");
  SetDrawColour(*pc, 1);
  DrawLine(*pc, 99, 99, 110, 99);
  DrawLine(*pc, 110, 99, 110, 110);
  DrawLine(*pc, 110, 110, 99, 110);
  DrawLine(*pc, 99, 110, 99, 99);
  uint8_t colour = 7;
  for (auto _ : state) {
    SetFillColour(*pc, colour);
    FillRegion(*pc, 105, 105, 1);
    colour = colour == 7 ? 8 : 7;
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FillRegionSmallBox);

// ---------------------------------------------------------------- window figures

pid_t g_xvfb = -1;

bool EnsureDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != 0) return true;
  std::string name;
  g_xvfb = StartXvfb("1024x768x24", name);
  if (g_xvfb < 0) return false;
  setenv("DISPLAY", name.c_str(), 1);
  return true;
}

// A machine with its window open; false (the benchmark skipped) when there is none.
bool WindowPc(benchmark::State& state, std::unique_ptr<Pc>& pc) {
  if (!EnsureDisplay()) {
    state.SkipWithError("no X display");
    return false;
  }
  pc = MakePc("window");
  KeyAvailable(*pc);  // the window opens at the first request for input, as in a program
  if (pc->devices.window == nullptr) {
    state.SkipWithError("no window");
    return false;
  }
  return true;
}

double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_WindowPresentedFrame(benchmark::State& state) {
  std::unique_ptr<Pc> pc;
  if (!WindowPc(state, pc)) return;
  Scatter(*pc);
  int i = 0;
  for (auto _ : state) {
    PlotPixel(*pc, i % ScreenWidth, 0, uint8_t(i & 15));
    ++i;
    PresentWindowNow(*pc);
  }
  LeaveGraphics(*pc);
}
BENCHMARK(BM_WindowPresentedFrame)->Unit(benchmark::kMicrosecond);

// A program that polls the mouse and the keyboard and finds nothing: processor time as a
// share of one core over a few seconds of wall time.
void BM_IdlePollingLoop(benchmark::State& state) {
  std::unique_ptr<Pc> pc;
  if (!WindowPc(state, pc)) return;
  Registers r{};
  r.ax = 0;
  Intr(*pc, MouseInterrupt, r);
  double share = 0, polls = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessSeconds(), wall0 = WallSeconds();
    long n = 0;
    while (WallSeconds() - wall0 < 3.0) {
      r.ax = 3;
      Intr(*pc, MouseInterrupt, r);
      benchmark::DoNotOptimize(KeyAvailable(*pc));
      ++n;
    }
    const double wall = WallSeconds() - wall0;
    share = (ProcessSeconds() - cpu0) / wall * 100.0;
    polls = double(n) / wall;
  }
  state.counters["cpu_percent"] = share;
  state.counters["polls_per_s"] = polls;
  LeaveGraphics(*pc);
}
BENCHMARK(BM_IdlePollingLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopXvfb(g_xvfb);
  return 0;
}
