// SNAPPO's whole headless run as a process, side by side with giflib's gif2rgb decoding
// the same file and with the floor of the work (bench/snappo_floor: the file mapped, its
// data unblocked and decoded into a 640 x 350 buffer), on three pictures: a drawn
// landscape, a dithered photo and noise of more than 64000 bytes of data. Prints the
// paired medians, their ratios against the targets and each program's median peak memory.
// Run: bench/bench_snappo_runs [rounds] [keep] (keep: the files stay, for profiling).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench/process_pairs.h"
#include "tests/e2e/picture_maker.h"
#include "tests/snappo/gif_fixture.h"

namespace {

constexpr const char* Gif2Rgb = "/usr/bin/gif2rgb";  // package giflib-tools
constexpr double GiflibTarget = 0.8;
constexpr double FloorTarget = 1.5;
constexpr double PeakTargetMb = 1.6;
constexpr size_t LeastNoiseData = 64000;

void WriteBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A photo of sorts: smooth light and shade with fine texture, error-diffused (Floyd and
// Steinberg) to the 16 standard colours, as a photo converted for the screen looks.
Picture DitheredPhoto() {
  Picture p{640, 350, std::vector<uint8_t>(640 * 350)};
  std::vector<float> err(size_t(642) * 2 * 3, 0.f);  // this row's and the next row's errors
  for (int y = 0; y < 350; ++y) {
    float* here = &err[size_t(y % 2) * 642 * 3];
    float* below = &err[size_t((y + 1) % 2) * 642 * 3];
    std::fill(below, below + 642 * 3, 0.f);
    for (int x = 0; x < 640; ++x) {
      const float u = float(x) / 640, v = float(y) / 350;
      const float light = 0.5f + 0.35f * std::sin(u * 5.1f + v * 2.3f) * std::cos(v * 3.7f - u);
      const float grain = 0.08f * std::sin(float(x * 13 + y * 7) * 0.9f) * std::sin(float(x * 3 - y * 11) * 1.3f);
      float want[3] = {255 * (light * (0.9f - 0.4f * v) + grain), 255 * (light * (0.6f + 0.3f * u) + grain),
                       255 * (light * (0.4f + 0.5f * v) + grain)};
      int best = 0;
      float bestDistance = 1e30f;
      for (int c = 0; c < 3; ++c) want[c] += here[size_t(x + 1) * 3 + size_t(c)];
      for (int k = 0; k < 16; ++k) {
        float d = 0;
        for (int c = 0; c < 3; ++c) d += (want[c] - StandardRgb[k][c]) * (want[c] - StandardRgb[k][c]);
        if (d < bestDistance) bestDistance = d, best = k;
      }
      p.pixels[size_t(y) * 640 + size_t(x)] = uint8_t(best);
      for (int c = 0; c < 3; ++c) {
        const float e = want[c] - StandardRgb[best][c];
        here[size_t(x + 2) * 3 + size_t(c)] += e * 7 / 16;
        below[size_t(x) * 3 + size_t(c)] += e * 3 / 16;
        below[size_t(x + 1) * 3 + size_t(c)] += e * 5 / 16;
        below[size_t(x + 2) * 3 + size_t(c)] += e * 1 / 16;
      }
    }
  }
  return p;
}

// The data bytes of a GIF's first image, as the sub-blocks carry them.
size_t DataBytes(const Bytes& gif) {
  size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0) + 10 + 1;
  size_t data = 0;
  while (at < gif.size() && gif[at] != 0) {
    data += gif[at];
    at += size_t(gif[at]) + 1;
  }
  return data;
}

// The peak resident memory of one run of `command`, in megabytes (negative: it failed),
// as GNU time reports it: a child forked from this large process would count the pages
// it shares with it before its exec.
double OnePeakMb(const Command& command) {
  std::string line = "/usr/bin/time -f %M -o peak.txt";
  for (const std::string& word : command.argv) line += " '" + word + "'";
  line += std::string(" <") + (command.input != nullptr ? command.input : "/dev/null") + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return -1;
  std::ifstream in("peak.txt");
  double kilobytes = -1024;
  in >> kilobytes;
  return kilobytes / 1024;
}

// The median over PeakRuns runs: where the loader places the libraries changes which
// of their pages are mapped along with those used, by a few hundred kilobytes.
constexpr int PeakRuns = 21;
double PeakMb(const Command& command) {
  std::vector<double> peaks;
  for (int i = 0; i < PeakRuns; ++i) {
    const double peak = OnePeakMb(command);
    if (peak < 0) return peak;
    peaks.push_back(peak);
  }
  std::sort(peaks.begin(), peaks.end());
  return peaks[peaks.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  char pattern[] = "/tmp/bench-snappo-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) return 1;
  const ScreenPicture landscape = MakeLandscape();
  if (!WriteGif87a("landscape.gif", landscape).empty()) return 1;
  WriteBytes("photo.gif", EncodeGif(DitheredPhoto()));
  const Bytes noise = EncodeGif(NoisePicture(640, 350, 77, 3));
  WriteBytes("noise.gif", noise);
  if (DataBytes(noise) <= LeastNoiseData) return 1;
  ::setenv("KRO_VIDEO", "headless", 1);
  std::printf("%d rounds; each line: median ms, the yardstick's, the median of the paired ratios\n", rounds);
  bool met = true;
  for (const char* name : {"landscape", "photo", "noise"}) {
    const std::string file = std::string(name) + ".gif";
    const std::string script = std::string(name) + ".script";
    std::ofstream(script) << "type " << file << "\nkey enter\nkey esc\n";
    ::setenv("KRO_INPUT", script.c_str(), 1);
    std::ifstream in(file, std::ios::binary);
    const Bytes gif((std::istreambuf_iterator<char>(in)), {});
    std::printf("%s: %zu bytes of data\n", name, DataBytes(gif));
    const Command snappo{std::string("  snappo ") + name, {SNAPPO_BINARY}};
    const Command gif2rgb{"gif2rgb", {Gif2Rgb, "-1", "-o", "/dev/null", file}};
    const Command floor{"floor", {SNAPPO_FLOOR_BINARY, file}};
    const auto none = [] {};
    met = ComparePair(snappo, gif2rgb, rounds, GiflibTarget, none) <= GiflibTarget && met;
    met = ComparePair(snappo, floor, rounds, FloorTarget, none) <= FloorTarget && met;
    const double peak = PeakMb(snappo);
    std::printf("  peak memory: snappo %.2f MB (target <= %.1f: %s), gif2rgb %.2f MB, floor %.2f MB\n", peak,
                PeakTargetMb, peak > 0 && peak <= PeakTargetMb ? "met" : "NOT met", PeakMb(gif2rgb), PeakMb(floor));
    met = peak > 0 && peak <= PeakTargetMb && met;
  }
  if (argc > 2 && std::string(argv[2]) == "keep") {
    std::printf("files kept in %s\n", pattern);
  } else {
    std::system((std::string("rm -rf ") + pattern).c_str());
  }
  std::printf("%s\n", met ? "every target met" : "some target NOT met");
  return 0;
}
