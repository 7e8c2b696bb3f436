// kro-gif as whole processes, side by side with ImageMagick's convert doing the same job
// (scale to 640 x 350, map to the 16 standard colours with or without Floyd-Steinberg,
// write a GIF) on a 300 x 200 icon, 1600 x 1200 and 4000 x 3000 JPEG photos and a
// 4000 x 3000 PNG; the peak memory of both on the large JPEG; and the fixed cost of a
// conversion (a 16 x 16 picture), against an earlier kro-gif when one is given, and the
// floor under it (a run that loads the libraries and stops).
// The pictures are made by convert in a scratch directory and removed afterwards.
// Run: bench/kro_gif_runs [rounds] [earlier kro-gif]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/process_pairs.h"
#include "common/screen_colours.h"

namespace {

constexpr double PhotoTarget = 0.5;      // kro-gif's time over convert's, at most
constexpr double FixedCostTarget = 0.5;  // the 16 x 16 run over the earlier kro-gif's, at most
constexpr long PeakTargetKb = 60 * 1024;

struct Picture {
  const char* name;
  const char* make;  // convert's words that make it (plasma: a photo's smooth shades and detail)
};
constexpr Picture Pictures[] = {
    {"icon.png", "-size 300x200 -seed 1 plasma:fractal -depth 8"},
    {"photo1600.jpg", "-size 1600x1200 -seed 2 plasma:fractal -quality 90"},
    {"photo4000.jpg", "-size 4000x3000 -seed 3 plasma:fractal -quality 90"},
    {"photo4000.png", "-size 4000x3000 -seed 3 plasma:fractal -depth 8"},
};
constexpr char Tiny[] = "tiny.png";

std::string ConvertPath() {
  for (const char* path : {"/usr/bin/convert", "/usr/local/bin/convert"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

bool Make(const std::string& convert, const std::string& words, const std::string& name) {
  return std::system((convert + " " + words + " " + name).c_str()) == 0;
}

// The 16 standard colours as a 16 x 1 picture, for convert's -remap.
void WritePalette(const std::string& name) {
  std::ofstream out(name, std::ios::binary);
  out << "P6\n16 1\n255\n";
  for (const Rgb& c : StandardColours) out << char(c.r) << char(c.g) << char(c.b);
}

Command KroGif(const std::string& binary, const std::string& input, bool dither, const std::string& label) {
  Command command{label, {binary}};
  if (dither) command.argv.push_back("--dither");
  command.argv.insert(command.argv.end(), {input, "out-kro.gif"});
  return command;
}

Command Convert(const std::string& convert, const std::string& input, bool dither) {
  Command command{"convert", {convert, input, "-resize", "640x350!"}};
  if (dither) {
    command.argv.insert(command.argv.end(), {"-dither", "FloydSteinberg"});
  } else {
    command.argv.push_back("+dither");
  }
  command.argv.insert(command.argv.end(), {"-remap", "palette.ppm", "out-im.gif"});
  return command;
}

// The peak resident size of one run, in KB; -1 when it failed.
long PeakKb(const Command& command) {
  std::vector<char*> argv;
  for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::string earlier = argc > 2 ? std::filesystem::absolute(argv[2]).string() : "";
  const std::string convert = ConvertPath();
  if (convert.empty()) {
    std::fprintf(stderr, "ImageMagick's convert is not installed\n");
    return 1;
  }
  char scratch[] = "/tmp/kro-gif-runs-XXXXXX";
  if (!mkdtemp(scratch) || chdir(scratch) != 0) return 1;
  std::printf("pictures in %s, %d rounds\n", scratch, rounds);
  WritePalette("palette.ppm");
  bool made = Make(convert, "-size 16x16 gradient:red-blue", Tiny);
  for (const Picture& picture : Pictures) made = made && Make(convert, picture.make, picture.name);
  if (!made) return 1;

  bool met = true;
  for (const Picture& picture : Pictures) {
    for (bool dither : {false, true}) {
      const std::string label = std::string("kro-gif ") + picture.name + (dither ? " dither" : "");
      const double ratio = ComparePair(KroGif(KRO_GIF_BINARY, picture.name, dither, label),
                                       Convert(convert, picture.name, dither), rounds, PhotoTarget, [] {});
      met = met && ratio >= 0 && ratio <= PhotoTarget;
    }
  }

  const long peak = PeakKb(KroGif(KRO_GIF_BINARY, "photo4000.jpg", false, ""));
  const long peakConvert = PeakKb(Convert(convert, "photo4000.jpg", false));
  std::printf("peak on photo4000.jpg: kro-gif %ld KB, convert %ld KB  (target <= %ld KB: %s)\n", peak, peakConvert,
              PeakTargetKb, peak > 0 && peak <= PeakTargetKb ? "met" : "NOT met");
  met = met && peak > 0 && peak <= PeakTargetKb;

  const Command tiny = KroGif(KRO_GIF_BINARY, Tiny, false, "kro-gif 16 x 16");
  if (!earlier.empty()) {
    const double ratio = ComparePair(tiny, KroGif(earlier, Tiny, false, "earlier"), rounds, FixedCostTarget, [] {});
    met = met && ratio >= 0 && ratio <= FixedCostTarget;
  } else {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) times.push_back(TimeRun(tiny));
    std::printf("%-28s %8.3f ms (give an earlier kro-gif to compare)\n", tiny.label.c_str(), Median(times));
  }
  // The floor under that fixed cost: a run that only maps the image library's shared
  // libraries (about 105), prints its help and stops. Shown, not judged: no conversion
  // can cost less.
  const Command floor{"kro-gif --help", {KRO_GIF_BINARY, "--help"}};
  if (!earlier.empty()) {
    ComparePair(floor, KroGif(earlier, Tiny, false, "earlier 16 x 16"), rounds, FixedCostTarget, [] {});
  }
  ComparePair(floor, tiny, rounds, 1.0, [] {});
  std::filesystem::remove_all(scratch);
  return met ? 0 : 2;
}
