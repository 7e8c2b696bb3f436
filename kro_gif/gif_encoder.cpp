// GIF87a writing: the header, the 16-colour table, one image and its LZW stream packed
// into sub-blocks.
#include "kro_gif/gif_encoder.h"

#include <iterator>
#include <memory>

#include "common/screen_colours.h"

namespace {

// ---------------------------------------------------------------- the file's layout

constexpr uint8_t Signature[] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t GlobalTableFlag = 0x80;
constexpr uint8_t ColourResolutionBits = 0x70;  // 8 bits a component, less one, in bits 4..6
constexpr uint8_t TableSizeBits = 3;            // 2^(3 + 1) = 16 entries
constexpr uint8_t BackgroundColour = 0;
constexpr uint8_t NoAspectRatio = 0;
constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t PlainImage = 0;  // no local table, not interlaced
constexpr uint8_t Trailer = 0x3B;
constexpr int SubBlockMax = 255;

// ---------------------------------------------------------------- LZW

constexpr int PixelBits = 4;  // the minimum code size: 16 colour numbers
constexpr int PixelValues = 1 << PixelBits;
constexpr int ClearCode = PixelValues;
constexpr int EndCode = ClearCode + 1;
constexpr int FirstFreeCode = EndCode + 1;
constexpr int MaxCodeBits = 12;
// giflib starts a new table once the next code would be 4095, one short of 12 bits' room.
constexpr int TableFullCode = (1 << MaxCodeBits) - 1;
constexpr uint16_t NoCode = 0;  // codes below FirstFreeCode are never a string's extension

void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// Codes packed least significant bit first, in sub-blocks of up to 255 bytes.
struct CodeWriter {
  std::vector<uint8_t>& out;
  uint32_t bits = 0;
  int bitCount = 0;
  uint8_t block[SubBlockMax] = {};
  int blockLength = 0;

  void Byte(uint8_t b) {
    block[blockLength++] = b;
    if (blockLength == SubBlockMax) FlushBlock();
  }
  void FlushBlock() {
    if (blockLength == 0) return;
    out.push_back(uint8_t(blockLength));
    out.insert(out.end(), block, block + blockLength);
    blockLength = 0;
  }
  void Code(int code, int width) {
    bits |= uint32_t(code) << bitCount;
    bitCount += width;
    while (bitCount >= 8) {
      Byte(uint8_t(bits & 0xFF));
      bits >>= 8;
      bitCount -= 8;
    }
  }
  void Finish() {
    if (bitCount > 0) Byte(uint8_t(bits & 0xFF));
    bits = 0;
    bitCount = 0;
    FlushBlock();
    out.push_back(0);  // the block terminator
  }
};

// The string table: the code of each string's extension by one pixel, NoCode when the
// string has none yet.
struct StringTable {
  uint16_t next[1 << MaxCodeBits][PixelValues];
  int nextCode = FirstFreeCode;
  int codeWidth = PixelBits + 1;

  void Clear() {
    for (auto& row : next)
      for (uint16_t& code : row) code = NoCode;
    nextCode = FirstFreeCode;
    codeWidth = PixelBits + 1;
  }
};

// One code out, then the width grows once the table has outgrown it (giflib's order: the
// check follows the code, so the code that fills a width still goes out in that width).
void Emit(CodeWriter& writer, StringTable& table, int code) {
  writer.Code(code, table.codeWidth);
  if (table.nextCode >= (1 << table.codeWidth) && table.codeWidth < MaxCodeBits) ++table.codeWidth;
}

void EncodePixels(const std::vector<uint8_t>& colours, std::vector<uint8_t>& out) {
  out.push_back(uint8_t(PixelBits));
  CodeWriter writer{out};
  auto table = std::make_unique<StringTable>();
  table->Clear();
  Emit(writer, *table, ClearCode);
  int current = colours[0] & (PixelValues - 1);
  for (size_t i = 1; i < colours.size(); ++i) {
    const int pixel = colours[i] & (PixelValues - 1);
    const uint16_t extended = table->next[current][pixel];
    if (extended != NoCode) {
      current = extended;
      continue;
    }
    Emit(writer, *table, current);
    if (table->nextCode >= TableFullCode) {
      Emit(writer, *table, ClearCode);
      table->Clear();
    } else {
      table->next[current][pixel] = uint16_t(table->nextCode++);
    }
    current = pixel;
  }
  Emit(writer, *table, current);
  Emit(writer, *table, EndCode);
  writer.Finish();
}

}  // namespace

std::vector<uint8_t> EncodeGif87a(const std::vector<uint8_t>& colours, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || width > GifMaxSide || height > GifMaxSide ||
      colours.size() != size_t(width) * size_t(height)) {
    return out;
  }
  out.insert(out.end(), std::begin(Signature), std::end(Signature));
  PutWord(out, width);
  PutWord(out, height);
  out.push_back(GlobalTableFlag | ColourResolutionBits | TableSizeBits);
  out.push_back(BackgroundColour);
  out.push_back(NoAspectRatio);
  for (const Rgb& c : StandardColours) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  out.push_back(ImageSeparator);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, width);
  PutWord(out, height);
  out.push_back(PlainImage);
  EncodePixels(colours, out);
  out.push_back(Trailer);
  return out;
}
