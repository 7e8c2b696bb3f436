#include "kro_gif/picture_reader.h"

#include <gmodule.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstring>

namespace {

// How a loader can make the picture smaller while it decodes it.
enum class DecodeShrinking : uint8_t {
  None,
  JpegShrink,  // the JPEG decoder's scaled transforms: a half, a quarter or an eighth each way
  WebpScale,   // the WebP decoder scales to any size
};

// Loaders of the image library that are fuzzed and kept up against hostile files. The
// library marks the others untrusted and they stay blocked; its ImageMagick loader is the
// only way to BMP, so it is let through for files that begin as a BMP does and no other.
struct Loader {
  const char* name;       // the library's class name of the loader from memory
  const char* signature;  // the first bytes a file must have, or null for any
  const char* format;     // the format's name, for messages
  DecodeShrinking shrinking;
};
constexpr char BmpSignature[] = "BM";
constexpr char BmpLoaderName[] = "VipsForeignLoadMagickBuffer";
constexpr Loader AcceptedLoaders[] = {
    {"VipsForeignLoadPngBuffer", nullptr, "PNG", DecodeShrinking::None},
    {"VipsForeignLoadJpegBuffer", nullptr, "JPEG", DecodeShrinking::JpegShrink},
    {"VipsForeignLoadNsgifBuffer", nullptr, "GIF", DecodeShrinking::None},
    {"VipsForeignLoadWebpBuffer", nullptr, "WebP", DecodeShrinking::WebpScale},
    {"VipsForeignLoadTiffBuffer", nullptr, "TIFF", DecodeShrinking::None},
    {BmpLoaderName, BmpSignature, "BMP", DecodeShrinking::None},
};
constexpr char AcceptedFormatNames[] = "PNG, JPEG, GIF, BMP, WebP, TIFF";

// Shrinking while decoding stops at twice the size the picture is scaled to, so that the
// final resampling still has the detail to work from; an eighth is the JPEG decoder's least.
constexpr double ResampleMargin = 2.0;
constexpr int MostDecodeShrink = 8;

// The library would load all its optional loaders (HEIF, JPEG XL, PDF, slides, ImageMagick)
// at start-up, modules that bring some fifty libraries of their own and cost about 25 ms
// of every run. It looks for them under its home, so its home is set to a name that can
// never be a directory; the one module a picture here may need, ImageMagick's for BMP, is
// loaded by LoadBmpModule when a file begins as a BMP does. KRO_VIPS_MODULE_DIR is the
// library's own module directory, from its pkg-config file.
constexpr char HomeWithoutModules[] = "/dev/null";
constexpr char BmpModuleName[] = "vips-magick.so";

// The library keeps its own state for the whole process; it is started once and stays.
bool StartLibrary(std::string& reason) {
  static const bool started = [] {
    g_setenv("VIPSHOME", HomeWithoutModules, TRUE);
    if (VIPS_INIT("kro-gif") != 0) return false;
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set(BmpLoaderName, FALSE);
    vips_cache_set_max(0);  // one picture a run: nothing to reuse
    // The library's warnings would add lines of their own; a refusal says why in one.
    g_log_set_handler(
        "VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return true;
  }();
  if (!started) reason = "the image library did not start";
  return started;
}

// Like the library's start, once for the process. The module's loaders come in untrusted
// and are blocked with the others, all but the one from memory.
void LoadBmpModule() {
  static const bool loaded = [] {
    const std::string path = std::string(KRO_VIPS_MODULE_DIR) + "/" + BmpModuleName;
    GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
    if (!module) return false;  // not installed, or built into the library: nothing to add
    g_module_make_resident(module);
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set(BmpLoaderName, FALSE);
    return true;
  }();
  (void)loaded;
}

// The library's last error as one line (its messages run over several).
std::string LibraryReason(const char* fallback) {
  std::string text = vips_error_buffer();
  vips_error_clear();
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? fallback : text;
}

// A file the loader took for its format but could not decode: said plainly, the
// library's own words after it.
std::string DamagedReason() {
  const std::string library = LibraryReason("");
  return library.empty() ? "the file is damaged or cut short" : "the file is damaged or cut short (" + library + ")";
}

bool BeginsWith(const std::vector<uint8_t>& bytes, const char* signature) {
  const size_t length = std::strlen(signature);
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

const Loader* FindLoader(const std::vector<uint8_t>& bytes) {
  const char* name = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  vips_error_clear();
  if (!name) return nullptr;
  for (const Loader& loader : AcceptedLoaders) {
    if (std::strcmp(loader.name, name) != 0) continue;
    return !loader.signature || BeginsWith(bytes, loader.signature) ? &loader : nullptr;
  }
  return nullptr;
}

// Each step makes a new image from the last; the chain holds them all until the end.
struct ImageChain {
  static constexpr int MaxSteps = 12;
  VipsImage* images[MaxSteps] = {};
  int count = 0;
  ~ImageChain() {
    for (int i = 0; i < count; ++i) g_object_unref(images[i]);
  }
  VipsImage* Last() const { return images[count - 1]; }
  // Takes the result of one step, read once the step has run; false when it failed.
  bool Add(int status, VipsImage*& image) {
    VipsImage* made = image;
    image = nullptr;
    if (status != 0 || !made || count == MaxSteps) {
      if (made) g_object_unref(made);
      return false;
    }
    images[count++] = made;
    return true;
  }
};

// The middle part of a width x height picture whose shape is the screen's 4:3.
void CropToScreenShape(int width, int height, int& left, int& top, int& cropWidth, int& cropHeight) {
  cropWidth = width;
  cropHeight = height;
  if (int64_t(width) * ScreenAspectHeight > int64_t(height) * ScreenAspectWidth) {
    cropWidth = int(std::max<int64_t>(1, int64_t(height) * ScreenAspectWidth / ScreenAspectHeight));
  } else {
    cropHeight = int(std::max<int64_t>(1, int64_t(width) * ScreenAspectHeight / ScreenAspectWidth));
  }
  left = (width - cropWidth) / 2;
  top = (height - cropHeight) / 2;
}

// Why a picture of this size is not read, or "" when it may be.
std::string SizeRefusal(int width, int height) {
  if (width >= 1 && height >= 1 && width <= MaxPictureSide && height <= MaxPictureSide &&
      uint64_t(width) * uint64_t(height) <= MaxPicturePixels) {
    return "";
  }
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than is read here (" + std::to_string(MaxPictureSide) + " a side, " +
         std::to_string(MaxPicturePixels / 1000000) + " million in all)";
}

// The factor by which the loader may shrink the picture while decoding it: a power of two
// up to an eighth, that leaves the part of the picture that fills the screen at least
// twice the screen's size both ways. 1 for a loader that cannot.
int DecodeShrink(const Loader& loader, VipsImage* header, Fit fit, int width, int height) {
  if (loader.shrinking == DecodeShrinking::None) return 1;
  int across = vips_image_get_width(header), down = vips_image_get_height(header);
  if (vips_image_get_orientation_swap(header)) std::swap(across, down);
  if (fit == Fit::Crop) {
    int left = 0, top = 0;
    CropToScreenShape(across, down, left, top, across, down);
  }
  const double room = std::min(double(across) / width, double(down) / height) / ResampleMargin;
  int shrink = 1;
  while (shrink < MostDecodeShrink && shrink * 2 <= room) shrink *= 2;
  return shrink;
}

// Why the picture as it will be decoded is not, or "" when it may be. The size is the
// header's, so nothing has been decoded yet; SizeRefusal has bounded width x height.
std::string DecodedSizeRefusal(VipsImage* image) {
  const uint64_t bytes = uint64_t(vips_image_get_width(image)) * uint64_t(vips_image_get_height(image)) *
                         uint64_t(std::max(1, vips_image_get_bands(image))) *
                         vips_format_sizeof(vips_image_get_format(image));
  if (bytes <= MaxDecodedBytes) return "";
  return "decoded, the picture would take " + std::to_string(bytes >> 20) + " MB, more than the " +
         std::to_string(MaxDecodedBytes >> 20) + " MB read here";
}

// The picture from the loader that shrinks it by `shrink` while decoding; the same access
// and error rule as the first look at it.
int LoadShrunk(const Loader& loader, const std::vector<uint8_t>& bytes, int shrink, VipsImage*& out) {
  void* data = const_cast<uint8_t*>(bytes.data());
  if (loader.shrinking == DecodeShrinking::JpegShrink) {
    return vips_jpegload_buffer(data, bytes.size(), &out, "shrink", shrink, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                VIPS_FAIL_ON_ERROR, nullptr);
  }
  return vips_webpload_buffer(data, bytes.size(), &out, "scale", 1.0 / shrink, "access", VIPS_ACCESS_SEQUENTIAL,
                              "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
}

}  // namespace

const char* AcceptedFormats() { return AcceptedFormatNames; }

std::string ReadPictureForScreen(const std::vector<uint8_t>& bytes, Fit fit, int width, int height,
                                 ScreenPictureRgb& picture) {
  picture = {};
  std::string reason;
  if (!StartLibrary(reason)) return reason;
  if (bytes.empty()) return "the file is empty";
  if (bytes.size() > MaxPictureFileBytes)
    return "the file is larger than " + std::to_string(MaxPictureFileBytes >> 20) + " MB";
  if (BeginsWith(bytes, BmpSignature)) LoadBmpModule();
  const Loader* loader = FindLoader(bytes);
  if (!loader) return std::string("not a picture in a format read here (") + AcceptedFormatNames + ")";
  picture.format = loader->format;

  ImageChain chain;
  // Only the header is read here. The picture is then decoded from top to bottom in one
  // pass, and a damaged or cut-short file is refused rather than shown half grey.
  VipsImage* loaded = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                                 "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
  if (!chain.Add(loaded ? 0 : -1, loaded)) return DamagedReason();
  picture.sourceWidth = vips_image_get_width(chain.Last());
  picture.sourceHeight = vips_image_get_height(chain.Last());
  // The size the header gives, before anything is decoded: a GIF whose frames lie far
  // outside its screen is read onto a canvas that takes them in, which can be gigabytes
  // for a file of a hundred bytes.
  std::string tooLarge = SizeRefusal(picture.sourceWidth, picture.sourceHeight);
  if (!tooLarge.empty()) return tooLarge;
  // A picture of the screen's own size is taken as the screen's pixels, already 4:3.
  const bool screenSized = picture.sourceWidth == width && picture.sourceHeight == height;
  const int shrink = DecodeShrink(*loader, chain.Last(), fit, width, height);
  if (shrink > 1 && !chain.Add(LoadShrunk(*loader, bytes, shrink, loaded), loaded)) return DamagedReason();
  tooLarge = DecodedSizeRefusal(chain.Last());
  if (!tooLarge.empty()) return tooLarge;
  // The whole picture is decoded here, before any other step: a decoding error met later,
  // inside the library's worker threads, was now and then lost (about 1 run in 150 under
  // load), and the damaged picture came out as if whole.
  VipsImage* decoded = vips_image_copy_memory(chain.Last());
  if (!chain.Add(decoded ? 0 : -1, decoded) || vips_error_buffer()[0] != '\0') return DamagedReason();

  VipsImage* out = nullptr;
  bool ok = chain.Add(vips_autorot(chain.Last(), &out, nullptr), out);
  if (ok && fit == Fit::Crop && !screenSized) {
    int left = 0, top = 0, cropWidth = 0, cropHeight = 0;
    CropToScreenShape(vips_image_get_width(chain.Last()), vips_image_get_height(chain.Last()), left, top, cropWidth,
                      cropHeight);
    ok = chain.Add(vips_extract_area(chain.Last(), &out, left, top, cropWidth, cropHeight, nullptr), out);
  }
  ok = ok && chain.Add(vips_colourspace(chain.Last(), &out, VIPS_INTERPRETATION_sRGB, nullptr), out);
  if (ok && vips_image_hasalpha(chain.Last())) {
    double black[] = {0, 0, 0};
    VipsArrayDouble* background = vips_array_double_new(black, 3);
    ok = chain.Add(vips_flatten(chain.Last(), &out, "background", background, nullptr), out);
    vips_area_unref(VIPS_AREA(background));
  }
  ok = ok && chain.Add(vips_cast_uchar(chain.Last(), &out, nullptr), out);
  if (ok && vips_image_get_bands(chain.Last()) > 3) {
    ok = chain.Add(vips_extract_band(chain.Last(), &out, 0, "n", 3, nullptr), out);
  }
  if (ok) {
    const double across = double(width) / vips_image_get_width(chain.Last());
    const double down = double(height) / vips_image_get_height(chain.Last());
    if (across != 1.0 || down != 1.0)
      ok = chain.Add(vips_resize(chain.Last(), &out, across, "vscale", down, nullptr), out);
  }
  // Rounding in the scaler may leave a pixel over or short; the size is made exact.
  if (ok && (vips_image_get_width(chain.Last()) != width || vips_image_get_height(chain.Last()) != height)) {
    ok = chain.Add(vips_gravity(chain.Last(), &out, VIPS_COMPASS_DIRECTION_CENTRE, width, height, "extend",
                                VIPS_EXTEND_COPY, nullptr),
                   out);
  }
  if (!ok) return LibraryReason("the picture cannot be converted");
  if (vips_image_get_bands(chain.Last()) != 3) return "the picture cannot be converted to RGB";

  size_t size = 0;
  void* memory = vips_image_write_to_memory(chain.Last(), &size);
  if (!memory) return LibraryReason("the picture cannot be decoded");
  if (size != size_t(width) * size_t(height) * 3) {
    g_free(memory);
    return "the picture cannot be converted to RGB";
  }
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
  g_free(memory);
  return "";
}
