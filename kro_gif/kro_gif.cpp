#include "kro_gif/kro_gif.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/services.h"
#include "kro_gif/gif_writer.h"
#include "kro_gif/standard_colours.h"
#include "platform/whole_file.h"

namespace {

constexpr char UsageText[] =
    "Usage: kro-gif [--dither] [--crop] [--verbose] [--] INPUT OUTPUT.gif\n"
    "Turns a picture (PNG, JPEG, GIF, BMP, WebP or TIFF) into the 640 x 350 GIF87a that\n"
    "SNAPPO reads: the 16 standard colours in their standard order, the picture scaled\n"
    "to the 4:3 screen. Of an animation or a file of several pages the first is used.\n"
    "  -d, --dither   mixes the standard colours for the shades between them\n"
    "                 (Floyd-Steinberg): for photos, whose skies and faces come out\n"
    "                 flat without it\n"
    "  -c, --crop     keeps the picture's shape and cuts its middle 4:3 part, instead\n"
    "                 of stretching the whole picture to 4:3\n"
    "  -v, --verbose  says in one line what was written: the source, the fit, the\n"
    "                 colours used\n"
    "  -h, --help     shows this text\n"
    "  --             ends the options, so that a file named like one can follow\n"
    "Read at most: a file of 256 MB, 30000 pixels a side, 100 million in all, 512 MB\n"
    "decoded. OUTPUT.gif may be INPUT only when that is a 640 x 350 GIF, put right.\n";

// A name or reason as it goes into the one-line message: control characters shown as ?.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = '?';
  }
  return text;
}

// Options may stand anywhere before "--", which ends them, so that a file named like an
// option can be given.
bool ParseCommandLine(KroGifState& state, int argc, const char* const* argv, FILE* err, bool& help) {
  std::vector<std::string> names;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
    } else if (options && (word == "--dither" || word == "-d")) {
      state.dither = true;
    } else if (options && (word == "--crop" || word == "-c")) {
      state.fit = Fit::Crop;
    } else if (options && (word == "--verbose" || word == "-v")) {
      state.verbose = true;
    } else if (options && (word == "--help" || word == "-h")) {
      help = true;
    } else if (options && word.size() > 1 && word[0] == '-') {
      std::fprintf(err, "kro-gif: unknown option %s (kro-gif --help shows the usage)\n", Printable(word).c_str());
      return false;
    } else {
      names.push_back(word);
    }
  }
  if (help) return true;
  if (names.size() != 2) {
    std::fputs(UsageText, err);
    return false;
  }
  state.inputName = names[0];
  state.outputName = names[1];
  return true;
}

// The whole file; "" on success, else why not. Stops one piece past the cap, which is
// enough to tell a file that is too large.
std::string ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return std::strerror(errno);
  std::vector<uint8_t> chunk(size_t(1) << 16);
  size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0 && bytes.size() <= MaxPictureFileBytes) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + long(got));
  }
  const bool failed = std::ferror(file);
  const int error = errno;
  std::fclose(file);
  if (failed) return std::strerror(error);
  return "";
}

// The GIF put in place whole, as the programs put their files: see WriteHostFileWhole.
// "" on success, else why not (the name itself is said by the caller).
std::string WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string why;
  if (WriteHostFileWhole(name, bytes.data(), bytes.size(), why) == 0) return "";
  if (why.starts_with(name + ": ")) why.erase(0, name.size() + 2);
  return why.empty() ? "the file could not be written" : why;
}

// Whether `output` names the very file `input` does (through any link), as far as both
// exist.
bool SameFile(const std::string& input, const std::string& output) {
  struct stat in = {}, out = {};
  return stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

// The one picture written over itself: a GIF of the screen's size, taken pixel for pixel,
// whose colours are put in the standard order. Anything else would lose the user's
// picture to its 16-colour copy.
bool PutRightInPlace(const ScreenPictureRgb& picture) {
  return std::strcmp(picture.format, "GIF") == 0 && picture.sourceWidth == ScreenWidth &&
         picture.sourceHeight == ScreenHeight;
}

int ColoursUsed(const std::vector<uint8_t>& colours) {
  bool used[ScreenColours] = {};
  for (uint8_t colour : colours) used[colour & ColourMask] = true;
  return int(std::count(std::begin(used), std::end(used), true));
}

// The --verbose line: what was written from what, the fit, the colours.
std::string WrittenLine(const KroGifState& state, const ScreenPictureRgb& picture, int coloursUsed) {
  const bool screenSized = picture.sourceWidth == ScreenWidth && picture.sourceHeight == ScreenHeight;
  const std::string size = std::to_string(ScreenWidth) + " x " + std::to_string(ScreenHeight);
  const std::string fit = screenSized              ? "taken pixel for pixel"
                          : state.fit == Fit::Crop ? "its middle 4:3 part scaled to " + size
                                                   : "stretched to " + size;
  return "kro-gif: wrote " + Printable(state.outputName) + " from " + Printable(state.inputName) + ": " +
         picture.format + " " + std::to_string(picture.sourceWidth) + " x " + std::to_string(picture.sourceHeight) +
         ", " + fit + ", " + std::to_string(coloursUsed) + " of the " + std::to_string(ScreenColours) + " colours" +
         (state.dither ? ", dithered" : "") + "\n";
}

// Text for standard output that is lost (a closed pipe, a full disk) fails the run, as
// in the programs: a script must not take a missing line for a quiet success.
int TextWritten(FILE* out, FILE* err) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return KroGifDone;
  std::fprintf(err, "kro-gif: cannot write to standard output: %s\n", std::strerror(errno));
  return KroGifFailed;
}

}  // namespace

int KroGifRun(int argc, const char* const* argv, FILE* out, FILE* err) {
  KroGifState state;
  bool help = false;
  if (!ParseCommandLine(state, argc, argv, err, help)) return KroGifUsage;
  if (help) {
    std::fputs(UsageText, out);
    return TextWritten(out, err);
  }
  state.writesOverInput = SameFile(state.inputName, state.outputName);
  std::vector<uint8_t> input;
  std::string reason = ReadWholeFile(state.inputName, input);
  ScreenPictureRgb picture;
  if (reason.empty()) reason = ReadPictureForScreen(input, state.fit, ScreenWidth, ScreenHeight, picture);
  if (!reason.empty()) {
    std::fprintf(err, "kro-gif: cannot read %s: %s\n", Printable(state.inputName).c_str(), Printable(reason).c_str());
    return KroGifFailed;
  }
  if (state.writesOverInput && !PutRightInPlace(picture)) {
    std::fprintf(
        err, "kro-gif: cannot write %s: it is the picture being read (only a 640 x 350 GIF is put right in place)\n",
        Printable(state.outputName).c_str());
    return KroGifFailed;
  }
  const std::vector<uint8_t> colours = ToStandardColours(picture.rgb, picture.width, picture.height, state.dither);
  std::vector<uint8_t> gif;
  reason = EncodeStandardGif(colours, picture.width, picture.height, gif);
  if (reason.empty()) reason = WriteWholeFile(state.outputName, gif);
  if (!reason.empty()) {
    std::fprintf(err, "kro-gif: cannot write %s: %s\n", Printable(state.outputName).c_str(), Printable(reason).c_str());
    return KroGifFailed;
  }
  if (state.verbose) std::fputs(WrittenLine(state, picture, ColoursUsed(colours)).c_str(), out);
  return TextWritten(out, err);
}
