// PNG writing through the system's libpng, loaded at run time and looked up once.
#include "platform/png_writer.h"

#include <png.h>

#include <csetjmp>

#include "platform/screen_model.h"
#include "platform/system_library.h"

namespace {

constexpr const char* PngLibraryName = "libpng16.so.16";  // the system's libpng 1.6

// One function a line: the formatter lays X-macro lists out unstably.
// clang-format off
#define KRO_PNG_FUNCTIONS(X) \
  X(create_write_struct) \
  X(create_info_struct) \
  X(destroy_write_struct) \
  X(set_longjmp_fn) \
  X(set_write_fn) \
  X(get_io_ptr) \
  X(set_IHDR) \
  X(write_info) \
  X(write_row) \
  X(write_end)
// clang-format on

struct PngLibrary {
#define KRO_PNG_MEMBER(name) decltype(&png_##name) name = nullptr;
  KRO_PNG_FUNCTIONS(KRO_PNG_MEMBER)
#undef KRO_PNG_MEMBER
};

struct LoadedPng {
  bool tried = false;
  PngLibrary table;
  std::string error;
};

// The library is the process's: loaded once, whichever machine takes the first shot.
const PngLibrary* LoadPng(std::string& error) {
  static LoadedPng loaded;
  if (!loaded.tried) {
    loaded.tried = true;
    void* library = OpenSystemLibrary(PngLibraryName, loaded.error);
    void* function = nullptr;
#define KRO_PNG_LOOK_UP(name)                                                                                \
  if (loaded.error.empty() && LookUpFunction(library, PngLibraryName, "png_" #name, function, loaded.error)) \
    loaded.table.name = reinterpret_cast<decltype(loaded.table.name)>(function);
    KRO_PNG_FUNCTIONS(KRO_PNG_LOOK_UP)
#undef KRO_PNG_LOOK_UP
  }
  error = loaded.error;
  return loaded.error.empty() ? &loaded.table : nullptr;
}

// Called by libpng, so the library is loaded.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  std::string unused;
  auto* out = static_cast<std::vector<uint8_t>*>(LoadPng(unused)->get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

bool EncodeScreenPng(const uint8_t (&pixels)[ScreenHeight][ScreenWidth], std::vector<uint8_t>& out,
                     std::string& error) {
  out.clear();
  const PngLibrary* lib = LoadPng(error);
  if (lib == nullptr) return false;
  std::vector<uint8_t> rgb(size_t(ScreenPixels) * 3);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const Rgb c = StandardColours[pixels[y][x] & ColourMask];
      uint8_t* p = &rgb[(size_t(y) * ScreenWidth + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  error = "libpng cannot encode it";
  png_structp png = lib->create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = lib->create_info_struct(png);
  // png_jmpbuf, spelled out: the macro names the linked function.
  if (info == nullptr || setjmp(*lib->set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    lib->destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  lib->set_write_fn(png, &out, AppendBytes, NoFlush);
  lib->set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->write_info(png, info);
  for (int y = 0; y < ScreenHeight; ++y) lib->write_row(png, &rgb[size_t(y) * ScreenWidth * 3]);
  lib->write_end(png, nullptr);
  lib->destroy_write_struct(&png, &info);
  error.clear();
  return true;
}
