#include "snappo/gif_reader.h"

#include <cstring>

const uint8_t PixelMaskTable[5] = {0, 1, 3, 7, 15};

namespace {

// Fields of the logical screen descriptor and the image descriptor.
constexpr uint8_t SignatureLength = 6;
constexpr char Gif87Signature[SignatureLength + 1] = "GIF87a";
constexpr uint8_t GlobalTableFlag = 0x80;  // screen flags
constexpr uint8_t TableSizeBits = 0x07;    // screen and image flags: table of 2^(N + 1) entries
constexpr uint8_t LocalTableFlag = 0x80;   // image flags
constexpr uint8_t InterlacedFlag = 0x40;   // image flags
constexpr int BytesPerColourEntry = 3;

// Palette levels: the top two bits of a component, 1 and 2 exchanged.
constexpr uint8_t LevelOfTopBits[4] = {0, 2, 1, 3};

void SkipBytes(GifInput& input, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) ReadByte(input);
}

uint8_t PixelMaskOf(uint8_t bitsPerPixel) { return bitsPerPixel <= MaxBitsPerPixel ? PixelMaskTable[bitsPerPixel] : 0; }

}  // namespace

// ---------------------------------------------------------------- records of the file

void ReadRecord(GifInput& input) {
  input.source.read(input.source.context, input.InputBuffer, BufferSize);
  input.InputPos = 0;
}

uint8_t ReadByte(GifInput& input) {
  if (input.InputPos >= BufferSize) ReadRecord(input);
  return input.InputBuffer[input.InputPos++];
}

uint16_t ReadWord(GifInput& input) {
  uint16_t low = ReadByte(input);
  uint16_t high = ReadByte(input);
  return uint16_t(low | (high << 8));
}

// ---------------------------------------------------------------- header values

bool ReadSignature(GifInput& input) {
  bool same = true;
  for (int i = 0; i < SignatureLength; ++i) {
    if (ReadByte(input) != uint8_t(Gif87Signature[i])) same = false;
  }
  return same;
}

void ReadScreenDescriptor(GifInput& input, GifHeader& header) {
  ReadWord(input);  // logical screen width and height: the picture is placed by its own size
  ReadWord(input);
  uint8_t flags = ReadByte(input);
  header.globalTable = (flags & GlobalTableFlag) != 0;
  header.BitsPerPixel = uint8_t((flags & TableSizeBits) + 1);
  header.ColourCount = uint16_t(1u << header.BitsPerPixel);
  header.PixelMask = PixelMaskOf(header.BitsPerPixel);
  ReadByte(input);  // background colour index
  ReadByte(input);  // pixel aspect ratio
}

uint8_t ColourLevel(uint8_t component) { return LevelOfTopBits[component >> 6]; }

uint8_t EgaValue(uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t r = ColourLevel(red), g = ColourLevel(green), b = ColourLevel(blue);
  // Low-intensity bits (component bit 6) in bits 5..3, high-intensity bits (bit 7) in 2..0.
  return uint8_t(32 * (r / 2) + 16 * (g / 2) + 8 * (b / 2) + 4 * (r % 2) + 2 * (g % 2) + (b % 2));
}

void ReadColourEntry(GifInput& input, GifHeader& header, int index) {
  uint8_t red = ReadByte(input);
  uint8_t green = ReadByte(input);
  uint8_t blue = ReadByte(input);
  header.RedTable[index] = red;
  header.GreenTable[index] = green;
  header.BlueTable[index] = blue;
  header.EgaValueTable[index] = EgaValue(red, green, blue);
}

std::string PaletteLine(const GifHeader& header, int index) {
  return std::to_string(index) + " " + std::to_string(ColourLevel(header.RedTable[index])) + " " +
         std::to_string(ColourLevel(header.GreenTable[index])) + " " +
         std::to_string(ColourLevel(header.BlueTable[index])) + "\r\n";
}

void ReadImageDescriptor(GifInput& input, GifHeader& header) {
  ReadByte(input);  // image separator
  ReadWord(input);  // left and top: the picture always starts at the screen's top left corner
  ReadWord(input);
  header.ImageWidth = ReadWord(input);
  header.ImageHeight = ReadWord(input);
  uint8_t flags = ReadByte(input);
  header.Interlaced = (flags & InterlacedFlag) != 0;
  // A local colour table stands between the flags and the code size. The pixels index it,
  // so its size is the depth they are decoded with; the picture keeps the colours of the
  // global table, so the entries are passed over.
  header.localTable = (flags & LocalTableFlag) != 0;
  if (header.localTable) {
    header.localBitsPerPixel = uint8_t((flags & TableSizeBits) + 1);
    header.PixelMask = PixelMaskOf(header.localBitsPerPixel);
    SkipBytes(input, BytesPerColourEntry * (1u << header.localBitsPerPixel));
  }
  header.minCodeSize = ReadByte(input);
}

uint8_t DecodingBitsPerPixel(const GifHeader& header) {
  return header.localTable ? header.localBitsPerPixel : header.BitsPerPixel;
}

bool DecodablePicture(const GifHeader& header) {
  return header.minCodeSize >= MinCodeSizeLowest && header.minCodeSize <= MinCodeSizeHighest &&
         DecodingBitsPerPixel(header) <= MaxBitsPerPixel;
}

// ---------------------------------------------------------------- unblocked data

namespace {

// The buffer being filled is full: go on in DataBuffer2, or stop when that one is full too
// (nothing beyond could be decoded). Returns false to stop unblocking.
bool NextDataBuffer(GifData& data, const BufferHooks& hooks) {
  if (data.SecondInUse) {
    data.dataEnd = BufferSize;
    return false;
  }
  // DataBuffer2 is reserved the moment DataBuffer1 is full, whether or not more follows.
  data.SecondInUse = true;
  data.OutputPos = 0;
  data.DataBuffer2 = hooks.reserve(hooks.context);
  return true;
}

uint8_t* FilledBuffer(GifData& data) { return data.SecondInUse ? data.DataBuffer2 : data.DataBuffer1; }

}  // namespace

void Unblock(GifInput& input, GifData& data, const BufferHooks& hooks) {
  data.OutputPos = 0;
  data.SecondInUse = false;
  data.joined = false;
  for (;;) {
    uint32_t left = ReadByte(input);
    if (left == 0) break;
    while (left > 0) {
      if (input.InputPos >= BufferSize) {
        // The record is used up: ReadByte reads the next one.
        FilledBuffer(data)[data.OutputPos++] = ReadByte(input);
        --left;
      } else {
        // As many bytes at once as both the record and the data buffer still hold.
        uint32_t n = left;
        if (n > BufferSize - input.InputPos) n = BufferSize - input.InputPos;
        if (n > BufferSize - data.OutputPos) n = BufferSize - data.OutputPos;
        std::memcpy(FilledBuffer(data) + data.OutputPos, input.InputBuffer + input.InputPos, n);
        input.InputPos = uint16_t(input.InputPos + n);
        data.OutputPos = uint16_t(data.OutputPos + n);
        left -= n;
      }
      if (data.OutputPos == BufferSize && !NextDataBuffer(data, hooks)) return;
    }
  }
  data.dataEnd = data.SecondInUse ? BufferSize : data.OutputPos;
}

void JoinBuffers(GifData& data, uint32_t index, const BufferHooks& hooks) {
  uint32_t kept = BufferSize - index;
  std::memmove(data.DataBuffer1, data.DataBuffer1 + index, kept);
  // Bytes of DataBuffer2 that the unblocking never filled are not stream data: zeros
  // stand for them, as a reserved buffer holds, so that its pages the unblocking never
  // reached are not read (each would be mapped just for that).
  uint32_t filled = data.OutputPos < JoinedBytes ? data.OutputPos : JoinedBytes;
  std::memcpy(data.DataBuffer1 + kept, data.DataBuffer2, filled);
  std::memset(data.DataBuffer1 + kept + filled, 0, JoinedBytes - filled);
  data.dataEnd = kept + filled;
  hooks.release(hooks.context, data.DataBuffer2);
  data.DataBuffer2 = nullptr;
  data.SecondInUse = false;
  data.joined = true;
}
