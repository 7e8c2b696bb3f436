// bench_web_picture FILE: writes the start-up bench's picture (640 x 350 noise, runs of 3,
// seed 77) as its GIF file, for the browser edition's bench (bench/web_bench.js).
#include <cstdio>

#include "tests/snappo/gif_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_web_picture FILE.GIF\n");
    return 2;
  }
  const Bytes gif = EncodeGif(NoisePicture(640, 350, 77, 3));
  FILE* out = std::fopen(argv[1], "wb");
  const bool written = out != nullptr && std::fwrite(gif.data(), 1, gif.size(), out) == gif.size();
  if (out == nullptr || std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "bench_web_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
