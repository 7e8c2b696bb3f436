/*
 * Encodes a picture of colour numbers through giflib, which hands its output to a callback that
 * appends to the caller's vector. That vector travels as giflib's user data and must outlive the
 * close, which still writes the trailer. A failed step skips the encoding left, and the vector
 * then comes back empty with a reason.
 */
#include "kro_gif/gif_writer.h"

#include <gif_lib.h>

#include "common/screen_colours.h"

namespace {

constexpr int ColourResolution = 8;  // bits of each colour component in the table
constexpr int BackgroundColour = 0;

// giflib takes a count other than `length` as a failed write.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::vector<uint8_t>*>(gif->UserData);
  file->insert(file->end(), bytes, bytes + length);
  return length;
}

std::string GiflibReason(int error) {
  const char* text = GifErrorString(error);
  return text ? text : "giflib error " + std::to_string(error);
}

}  // namespace

std::string EncodeStandardGif(const std::vector<uint8_t>& colours, int width, int height, std::vector<uint8_t>& file) {
  file.clear();
  if (width <= 0 || height <= 0 || colours.size() != size_t(width) * size_t(height)) return "wrong picture size";
  GifColorType table[ScreenColours];
  for (int n = 0; n < ScreenColours; ++n) {
    table[n].Red = StandardColours[n].r;
    table[n].Green = StandardColours[n].g;
    table[n].Blue = StandardColours[n].b;
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendBytes, &error);
  if (!gif) return GiflibReason(error);
  // The grabber takes the first version only; nothing written here needs the later one.
  EGifSetGifVersion(gif, false);
  ColorMapObject* map = GifMakeMapObject(ScreenColours, table);
  bool ok = map && EGifPutScreenDesc(gif, width, height, ColourResolution, BackgroundColour, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(width));
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x)
      row[size_t(x)] = GifPixelType(colours[size_t(y) * size_t(width) + size_t(x)] & 0x0F);
    ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
  }
  // Read before the close, which frees `gif`. A null `map` sets no error here, but code 0 has no
  // giflib text, so "giflib error 0" still marks the failure.
  std::string reason = ok ? "" : GiflibReason(gif->Error);
  GifFreeMapObject(map);
  // Closes after a failure too, keeping the earlier reason.
  if (EGifCloseFile(gif, &error) != GIF_OK && reason.empty()) reason = GiflibReason(error);
  if (!reason.empty()) file.clear();
  return reason;
}
