/*
 * Runs the reader and decoder stages in stream order over one GifInput, whose position each stage
 * leaves for the next. The end reason is stored ahead of each check, so an early return already
 * carries it. A Buffers object frees the memory on every return.
 */
#include "snappo/gif_memory.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct MemorySource {
  const uint8_t* bytes;
  size_t size;
  size_t pos;
};

uint32_t ReadMemoryRecord(void* context, uint8_t* buffer, uint32_t count) {
  MemorySource& source = *static_cast<MemorySource*>(context);
  size_t left = source.size - source.pos;
  // A 64010-byte file comes as 64000 bytes, then 10, then 0 on each further call.
  uint32_t got = left < count ? uint32_t(left) : count;
  if (got > 0) std::memcpy(buffer, source.bytes + source.pos, got);
  source.pos += got;
  return got;
}

uint8_t* ReserveZeroed(void*) { return static_cast<uint8_t*>(std::calloc(DataBufferBytes, 1)); }
void Release(void*, uint8_t* buffer) { std::free(buffer); }

struct Buffers {
  uint8_t* input = nullptr;
  GifData data;
  // JoinBuffers nulls DataBuffer2 once released, so it is not freed twice; free accepts null.
  ~Buffers() {
    std::free(input);
    std::free(data.DataBuffer1);
    std::free(data.DataBuffer2);
  }
};

}  // namespace

void DecodeGifBytes(const uint8_t* bytes, size_t size, const DecodeHooks& hooks, MemoryGifResult& result) {
  result = MemoryGifResult{};
  MemorySource source{bytes, size, 0};
  Buffers buffers;
  buffers.data.DataBuffer1 = ReserveZeroed(nullptr);
  // Zeroed, so a file shorter than one record reads as zeros past its end, and a zero length byte
  // stops Unblock.
  buffers.input = static_cast<uint8_t*>(std::calloc(BufferSize, 1));
  if (buffers.data.DataBuffer1 == nullptr || buffers.input == nullptr) std::abort();
  BufferHooks bufferHooks{ReserveZeroed, Release, nullptr};

  GifInput input;
  input.source = RecordSource{ReadMemoryRecord, &source};
  input.InputBuffer = buffers.input;
  ReadRecord(input);
  result.end = MemoryGifEnd::NotGif;
  if (!ReadSignature(input)) return;
  GifHeader& header = result.header;
  ReadScreenDescriptor(input, header);
  if (header.globalTable) {
    for (int i = 0; i < header.ColourCount; ++i) ReadColourEntry(input, header, i);
  }
  ReadImageDescriptor(input, header);
  result.end = MemoryGifEnd::NotDecodable;
  if (!DecodablePicture(header)) return;

  auto lzw = std::make_unique<LzwState>();
  PixelPlacement place;
  SetLzwStartValues(header, *lzw, place);
  Unblock(input, buffers.data, bufferHooks);
  // Taken before decoding, because JoinBuffers clears SecondInUse. With 10 bytes in DataBuffer2,
  // unblockedBytes is 64000 + 10 = 64010.
  result.secondBufferUsed = buffers.data.SecondInUse;
  result.unblockedBytes = buffers.data.SecondInUse ? BufferSize + buffers.data.OutputPos : buffers.data.OutputPos;

  switch (DecodePicture(*lzw, place, buffers.data, bufferHooks, hooks)) {
    case DecodeEnd::EndCode: result.end = MemoryGifEnd::EndCode; break;
    case DecodeEnd::DataLimit: result.end = MemoryGifEnd::DataLimit; break;
    case DecodeEnd::Escape: result.end = MemoryGifEnd::Escape; break;
  }
  result.joined = buffers.data.joined;
}
