// kro_make_picture FILE.GIF [VARIANT]: writes the end-to-end tests' landscape as a GIF87a
// file, for the screenshot script and for trying the programs by hand.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/picture_maker.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kro_make_picture FILE.GIF [VARIANT]\n");
    return 2;
  }
  const int variant = argc == 3 ? std::atoi(argv[2]) : 0;
  const std::string error = WriteGif87a(argv[1], MakeLandscape(variant));
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
