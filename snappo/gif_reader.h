// SNAPPO's GIF stream reader: the file taken in 64000-byte records, the header fields,
// the global colour table turned into palette levels and EGA palette values, and the
// image data sub-blocks unblocked into the data buffers the LZW code reader works on.
// Pure logic over bytes: the records come from a small reader, buffers from two hooks.
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------- buffer sizes

constexpr uint32_t BufferSize = 64000;  // InputBuffer, DataBuffer1, DataBuffer2 and the record size
// The code reader's two- or three-byte window can reach two bytes past the last data byte;
// every data buffer carries them so they are always readable.
constexpr uint32_t WindowSpareBytes = 2;
constexpr uint32_t DataBufferBytes = BufferSize + WindowSpareBytes;
// The join keeps the tail of DataBuffer1 from this index on and appends this many bytes
// of DataBuffer2; what lies beyond cannot be decoded.
constexpr uint32_t JoinThreshold = 63000;
constexpr uint32_t JoinedBytes = 63000;

// ---------------------------------------------------------------- what the decoder takes

constexpr int MinCodeSizeLowest = 2;   // the smallest minimum code size the GIF format allows
constexpr int MinCodeSizeHighest = 8;  // the LZW decoder's ClearCodeTable ends at 2^8
constexpr int MaxBitsPerPixel = 4;     // PixelMaskTable covers 2, 4, 8 and 16 colours

extern const uint8_t PixelMaskTable[5];  // bits per pixel b = 1..4 -> 2^b - 1 (entry 0 unused)

// ---------------------------------------------------------------- records of the file

// Where the records come from: fills up to `count` bytes of `buffer`, returns how many it
// delivered; a short or failed read delivers fewer and is not an error.
struct RecordSource {
  uint32_t (*read)(void* context, uint8_t* buffer, uint32_t count) = nullptr;
  void* context = nullptr;
};

struct GifInput {
  RecordSource source;
  uint8_t* InputBuffer = nullptr;  // BufferSize bytes; bytes a short read leaves keep their content
  uint16_t InputPos = 0;           // next byte to take; BufferSize means "read the next record"
};

// Reads the next record into InputBuffer (the first one before the signature); InputPos = 0.
void ReadRecord(GifInput& input);
uint8_t ReadByte(GifInput& input);
uint16_t ReadWord(GifInput& input);  // low byte first

// ---------------------------------------------------------------- header values

struct GifHeader {
  // Logical screen descriptor.
  bool globalTable = false;
  uint8_t BitsPerPixel = 0;
  uint16_t ColourCount = 0;
  uint8_t PixelMask = 0;  // of the table the image is decoded with; 0 beyond PixelMaskTable
  // Image descriptor.
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  bool Interlaced = false;
  // A local colour table: its size is the depth the image is coded in, so it gives the
  // pixel mask; its colours are passed over (PAL.TXT and the EGA values are the global's).
  bool localTable = false;
  uint8_t localBitsPerPixel = 0;
  uint8_t minCodeSize = 0;
  // Global colour table: raw components and the EGA palette value of each entry.
  uint8_t RedTable[256] = {};
  uint8_t GreenTable[256] = {};
  uint8_t BlueTable[256] = {};
  uint8_t EgaValueTable[256] = {};
};

bool ReadSignature(GifInput& input);  // true when the six bytes are "GIF87a"
void ReadScreenDescriptor(GifInput& input, GifHeader& header);
// Takes entry `index` of the global colour table and stores its components and EGA value.
void ReadColourEntry(GifInput& input, GifHeader& header, int index);
// One line of "PAL.TXT" for entry `index`: "i r g b" in palette levels, CR LF.
std::string PaletteLine(const GifHeader& header, int index);
// Separator, position, size and flags; a local colour table sets the pixel mask and is
// skipped; then the minimum code size.
void ReadImageDescriptor(GifInput& input, GifHeader& header);
// The bits per pixel the image is decoded with: the local table's, else the screen's.
uint8_t DecodingBitsPerPixel(const GifHeader& header);
// False for a minimum code size outside 2..8 or more than 4 bits per pixel to decode.
bool DecodablePicture(const GifHeader& header);

uint8_t ColourLevel(uint8_t component);  // top two bits, levels 1 and 2 exchanged
uint8_t EgaValue(uint8_t red, uint8_t green, uint8_t blue);

// ---------------------------------------------------------------- unblocked data

// Reserving and releasing a data buffer of DataBufferBytes; `reserve` may end the program.
struct BufferHooks {
  uint8_t* (*reserve)(void* context) = nullptr;
  void (*release)(void* context, uint8_t* buffer) = nullptr;
  void* context = nullptr;
};

struct GifData {
  uint8_t* DataBuffer1 = nullptr;  // DataBufferBytes, reserved by the caller
  uint8_t* DataBuffer2 = nullptr;  // reserved by Unblock when DataBuffer1 is full
  uint16_t OutputPos = 0;          // next free index in the buffer being filled
  bool SecondInUse = false;
  bool joined = false;
  // Bytes of DataBuffer1 that hold stream data the code reader may take (after the join,
  // of the joined stream); a code reaching past them is not read.
  uint32_t dataEnd = 0;
};

// Copies the sub-blocks into the data buffers until a length byte 0, or until both
// buffers are full (nothing beyond could be decoded).
void Unblock(GifInput& input, GifData& data, const BufferHooks& hooks);
// Moves the tail of DataBuffer1 from `index` on to its start, appends the first
// JoinedBytes of DataBuffer2 and releases DataBuffer2. The caller reduces its bit position.
void JoinBuffers(GifData& data, uint32_t index, const BufferHooks& hooks);
