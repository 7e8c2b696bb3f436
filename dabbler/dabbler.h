// DABBLER, the picture editor: the program's whole state and its body.
#pragma once

#include <cstdint>
#include <string>

#include "common/services.h"
#include "dabbler/mouse_unit.h"

// Sizes of the picture buffers.
constexpr uint32_t PixelBufferBytes = 50000;  // 250 columns of 200 rows, one byte a pixel
constexpr uint32_t PixelColumnBytes = 200;    // rows kept per column
constexpr uint32_t BlockBufferBytes = 24000;  // the most read from a picture file
constexpr size_t FileNameMax = 255;           // a text value of the target system

struct Dabbler {
  MouseUnit mouse;

  // Canvas and files.
  std::string FileName;
  uint8_t* PixelBuffer = nullptr;  // PixelBufferBytes from the heap: colour of (c, r) at (c-1)*200 + r-1
  uint8_t BlockBuffer[BlockBufferBytes] = {};
  uint16_t WidthLess1 = 0;
  uint16_t HeightLess1 = 0;
  uint16_t Columns = 0;
  uint16_t Rows = 0;
  uint16_t CellWidth = 0;
  uint16_t CellHeight = 0;
  uint8_t PaintColour = 0;

  // Editing.
  uint16_t MarkX1 = 0;
  uint16_t MarkY1 = 0;
  uint16_t MarkX2 = 0;
  uint16_t MarkY2 = 0;
  bool EditDone = false;
  uint8_t LastKey = 0;
};

int DabblerRun(Pc& pc);
