// kro-gif's own work on a 640 x 350 screen: the nearest standard colour of every pixel,
// with and without error diffusion, and the GIF87a written by giflib. The image library's
// decoding and scaling come before and are its own; whole runs: bench/kro_gif_runs.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kro_gif/gif_writer.h"
#include "kro_gif/standard_colours.h"

namespace {

constexpr int W = 640, H = 350;

// A smooth picture of every hue and brightness: the worst case for the nearest colour
// (no pixel is a standard colour) and a fair one for dithering.
std::vector<uint8_t> Photo() {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      rgb.push_back(uint8_t(x * 255 / (W - 1)));
      rgb.push_back(uint8_t(y * 255 / (H - 1)));
      rgb.push_back(uint8_t((x + y) * 255 / (W + H - 2)));
    }
  }
  return rgb;
}

void BM_NearestColours(benchmark::State& state) {
  const std::vector<uint8_t> rgb = Photo();
  const bool dither = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(ToStandardColours(rgb, W, H, dither));
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_NearestColours)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond);

void BM_WriteGif(benchmark::State& state) {
  const std::vector<uint8_t> colours = ToStandardColours(Photo(), W, H, state.range(0) != 0);
  std::vector<uint8_t> file;
  for (auto _ : state) {
    EncodeStandardGif(colours, W, H, file);
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_WriteGif)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
