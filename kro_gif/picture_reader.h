// Reading any picture that the image library decodes (PNG, JPEG, GIF, BMP, WebP, TIFF) and
// scaling it to the 640 x 350 screen as the game's 4:3 monitor shows it. The library does
// all decoding and resampling; this takes the file's bytes and gives RGB bytes. Of an
// animation or a file of several pages only the first frame is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The screen shows 640 x 350 pixels on a 4:3 monitor, so each pixel is taller than wide.
constexpr int ScreenAspectWidth = 4;
constexpr int ScreenAspectHeight = 3;

// Hard caps on what is read, with their reasons.
constexpr size_t MaxPictureFileBytes = size_t(256) << 20;  // the whole file is held in memory
constexpr int MaxPictureSide = 30000;                      // beyond any picture drawn for a screen
constexpr uint64_t MaxPicturePixels = 100000000;           // 100 megapixels
// The picture as decoded (width x height x bands x bytes a sample, after any shrinking
// the format allows while it decodes) is held in memory whole, so that a decoding error
// is met before anything is drawn from it: 512 MB takes the largest 8-bit picture with
// transparency that the pixel cap allows (400 MB), and refuses a header that promises
// gigabytes (24 bands of floats) from a file of a few kilobytes.
constexpr uint64_t MaxDecodedBytes = uint64_t(512) << 20;

enum class Fit : uint8_t {
  Stretch,  // the whole picture fills the screen, its shape changed to 4:3
  Crop,     // the picture keeps its shape (square pixels): its middle 4:3 part fills the screen
};

struct ScreenPictureRgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row from the top left
  // The file's picture as its header gives it, before it is turned upright or fitted.
  int sourceWidth = 0;
  int sourceHeight = 0;
  const char* format = "";  // "PNG", "JPEG", "GIF", "BMP", "WebP", "TIFF"
};

// Decodes `bytes`, turns it upright by its orientation tag, into sRGB over black where it
// is transparent, fits it to `width` x `height` (the screen's size) and fills `picture`.
// A picture of that very size is taken pixel for pixel: it is already the screen's.
// Decodes no more than the fit needs: a JPEG or WebP much larger than the screen is
// shrunk while it is decoded. "" on success, else one line saying why the picture cannot
// be read; `picture.format` and the source size are set as soon as the header is read.
std::string ReadPictureForScreen(const std::vector<uint8_t>& bytes, Fit fit, int width, int height,
                                 ScreenPictureRgb& picture);

// The formats accepted, for messages: "PNG, JPEG, ...".
const char* AcceptedFormats();
