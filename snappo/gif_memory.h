// A whole pass of the reader and the decoder over a GIF file held in memory, without
// the machine: the same stages as the program, with the records taken from the bytes,
// the buffers from the C heap and the pixels handed to a sink. Used by the tests, the
// fuzz target and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snappo/gif_reader.h"
#include "snappo/lzw_decoder.h"

enum class MemoryGifEnd : uint8_t {
  NotGif,        // the signature is not "GIF87a"
  NotDecodable,  // minimum code size or bits per pixel outside what the decoder takes
  EndCode,
  DataLimit,
  Escape,
};

struct MemoryGifResult {
  MemoryGifEnd end = MemoryGifEnd::NotGif;
  GifHeader header;
  uint32_t unblockedBytes = 0;  // of the stream, as far as the buffers hold it
  bool secondBufferUsed = false;
  bool joined = false;
};

void DecodeGifBytes(const uint8_t* bytes, size_t size, const DecodeHooks& hooks, MemoryGifResult& result);
