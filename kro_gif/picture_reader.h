// Reading any picture that the image library decodes (PNG, JPEG, GIF, BMP, WebP, TIFF) and
// scaling it to the 640 x 350 screen as the game's 4:3 monitor shows it. The library does
// all decoding and resampling; this takes the file's bytes and gives RGB bytes.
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
constexpr uint64_t MaxPicturePixels = 100000000;           // 100 megapixels: 400 MB decoded

enum class Fit : uint8_t {
  Stretch,  // the whole picture fills the screen, its shape changed to 4:3
  Crop,     // the picture keeps its shape (square pixels): its middle 4:3 part fills the screen
};

struct ScreenPictureRgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row from the top left
};

// Decodes `bytes`, turns it upright by its orientation tag, into sRGB over black where it
// is transparent, fits it to `width` x `height` (the screen's size) and fills `picture`.
// A picture of that very size is taken pixel for pixel: it is already the screen's.
// "" on success, else one line saying why the picture cannot be read.
std::string ReadPictureForScreen(const std::vector<uint8_t>& bytes, Fit fit, int width, int height,
                                 ScreenPictureRgb& picture);

// The formats accepted, for messages: "PNG, JPEG, ...".
const char* AcceptedFormats();
