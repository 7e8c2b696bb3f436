// SNAPPO's decoding of a 640 x 350 16-colour GIF onto the screen model, side by side with
// giflib decoding the same file into memory. SNAPPO is measured three ways: its reader and
// decoder handing each decoded row piece to the model's pixel rows; the same with one
// ModelPlotPixel call per pixel; and the whole program (headless, file on disk, every
// pixel through the PlotPixel service). After the runs the ratios of the times to
// giflib's are printed for each picture (below 1: SNAPPO is the faster).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/screen_model.h"
#include "snappo/gif_memory.h"
#include "snappo/snappo.h"
#include "tests/snappo/gif_fixture.h"

namespace {

// Pictures: short runs (a detailed picture, a stream of about 90 KB that needs the join)
// and long runs (flat areas, about 20 KB).
struct BenchPicture {
  const char* name;
  int meanRun;
  bool interlaced;
};
constexpr BenchPicture Pictures[] = {{"detailed", 3, false}, {"detailed_interlaced", 3, true}, {"flat", 30, false}};

const Bytes& FileOf(int index) {
  static Bytes files[3];
  if (files[index].empty()) {
    const BenchPicture& p = Pictures[index];
    files[index] = EncodeGif(NoisePicture(640, 350, 1234, p.meanRun), {p.interlaced});
  }
  return files[index];
}

// A row piece written into the model's rows, clipped and masked as ModelPlotPixel does
// for each of its pixels.
void WriteModelRow(void* context, int x, int y, const uint8_t* colours, int count) {
  ScreenState& screen = *static_cast<ScreenState*>(context);
  screen.changes += uint64_t(count);
  if (y < 0 || y >= ScreenHeight) return;
  for (int i = x < 0 ? -x : 0; i < count && x + i < ScreenWidth; ++i) {
    screen.pixels[y][x + i] = colours[i] & ColourMask;
  }
}

void PlotOnModel(void* context, int x, int y, const uint8_t* colours, int count) {
  ScreenState& screen = *static_cast<ScreenState*>(context);
  for (int i = 0; i < count; ++i) ModelPlotPixel(screen, x + i, y, colours[i]);
}

void DecodeOntoModel(benchmark::State& state, void (*plot)(void*, int, int, const uint8_t*, int)) {
  const Bytes& file = FileOf(int(state.range(0)));
  auto screen = std::make_unique<ScreenState>();
  MemoryGifResult result;
  for (auto _ : state) {
    DecodeGifBytes(file.data(), file.size(), DecodeHooks{plot, nullptr, screen.get()}, result);
    benchmark::DoNotOptimize(screen->pixels[349][639]);
  }
  if (result.end != MemoryGifEnd::EndCode) state.SkipWithError("the picture did not decode");
  state.SetLabel(Pictures[state.range(0)].name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_SnappoOntoModelRows(benchmark::State& state) { DecodeOntoModel(state, WriteModelRow); }
void BM_SnappoOntoModelPixelByPixel(benchmark::State& state) { DecodeOntoModel(state, PlotOnModel); }

// The whole program in headless mode: prompt answered by a script, file read from disk,
// decoded through PlotPixel, ESC at the first pass of the capture loop.
void BM_SnappoWholeProgram(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kro-snappo-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  const Bytes& file = FileOf(int(state.range(0)));
  std::ofstream("PIC.GIF", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  std::ofstream("input.txt") << "type PIC.GIF\nkey enter\nkey esc\n";
  std::FILE* quiet = std::fopen("/dev/null", "w");
  PcOptions options;
  options.video = "headless";
  options.inputScript = "input.txt";
  options.err = quiet;
  const char* argv[] = {"snappo"};
  int exitCode = 0;
  for (auto _ : state) exitCode = RunProgram(options, 1, argv, SnappoRun);
  std::fclose(quiet);
  fs::current_path(previous);
  fs::remove_all(dir);
  if (exitCode != 0) state.SkipWithError("the program did not end normally");
  state.SetLabel(Pictures[state.range(0)].name);
}

struct Cursor {
  const Bytes* bytes;
  size_t pos;
};

int ReadCursor(GifFileType* gif, GifByteType* data, int length) {
  Cursor& c = *static_cast<Cursor*>(gif->UserData);
  size_t n = std::min(size_t(length), c.bytes->size() - c.pos);
  std::memcpy(data, c.bytes->data() + c.pos, n);
  c.pos += n;
  return int(n);
}

void BM_GiflibIntoMemory(benchmark::State& state) {
  const Bytes& file = FileOf(int(state.range(0)));
  std::vector<GifPixelType> picture(640 * 350);
  bool ok = true;
  for (auto _ : state) {
    Cursor cursor{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, ReadCursor, &error);
    GifRecordType type;
    ok = gif != nullptr && DGifGetRecordType(gif, &type) == GIF_OK && type == IMAGE_DESC_RECORD_TYPE &&
         DGifGetImageDesc(gif) == GIF_OK;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; ok && pass < (gif->Image.Interlace ? 4 : 1); ++pass) {
      int first = gif->Image.Interlace ? start[pass] : 0, stride = gif->Image.Interlace ? step[pass] : 1;
      for (int y = first; ok && y < 350; y += stride) ok = DGifGetLine(gif, &picture[size_t(y) * 640], 640) == GIF_OK;
    }
    if (gif != nullptr) DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(picture[640 * 350 - 1]);
  }
  if (!ok) state.SkipWithError("giflib did not decode the picture");
  state.SetLabel(Pictures[state.range(0)].name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

BENCHMARK(BM_SnappoOntoModelRows)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnappoOntoModelPixelByPixel)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnappoWholeProgram)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GiflibIntoMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* ways[] = {"BM_SnappoOntoModelRows", "BM_SnappoOntoModelPixelByPixel", "BM_SnappoWholeProgram"};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::string(1, '/') + char('0' + i);
    auto giflib = reporter.times.find(std::string("BM_GiflibIntoMemory") + n);
    if (giflib == reporter.times.end()) continue;
    std::printf("%-20s (%zu-byte file) time / giflib's:", Pictures[i].name, FileOf(i).size());
    for (const char* way : ways) {
      auto snappo = reporter.times.find(std::string(way) + n);
      if (snappo != reporter.times.end()) std::printf("  %s %.3f", way + 9, snappo->second / giflib->second);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
