// snappo_floor FILE.GIF: the floor of SNAPPO's work as a whole process, for the whole-run
// benchmarks: maps the file, unblocks its data and decodes it into a 640 x 350 buffer.
// Exit code 0 when the picture decoded, 1 otherwise.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "bench/snappo_floor.h"

namespace {
FloorPicture picture;  // a process's one picture; static, so the process maps it as SNAPPO's screen is
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) return 1;
  void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return 1;
  const bool ok = FloorDecode(static_cast<const uint8_t*>(mapped), size_t(st.st_size), picture);
  // One byte of the picture goes out, so the decode cannot be left out.
  std::printf("%d\n", picture.pixels[FloorPixels - 1]);
  return ok && picture.decoded > 0 ? 0 : 1;
}
