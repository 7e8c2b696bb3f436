// Sprite import: the typed record number, the record read from "KRO.DAT", the sprite
// drawn enlarged at its fixed place and taken into the picture.
#include "dabbler/sprite_import.h"

#include <cstdint>

#include "dabbler/canvas.h"

namespace {

constexpr uint32_t LongIntMagnitudeMax = 0x80000000u;  // |-2^31|; one more cannot fit
constexpr const char* FailurePrefix = "No sprite imported: ";

int DigitValue(char ch, int base) {
  int value = -1;
  if (ch >= '0' && ch <= '9') value = ch - '0';
  else if (base == 16 && ch >= 'A' && ch <= 'F') value = ch - 'A' + 10;
  else if (base == 16 && ch >= 'a' && ch <= 'f') value = ch - 'a' + 10;
  return value;
}

}  // namespace

int32_t LineToLongInt(const std::string& line) {
  size_t i = 0;
  size_t n = line.size();
  while (i < n && line[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int base = 10;
  if (i < n && line[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == n) return 0;  // no digits at all
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    int digit = DigitValue(line[i], base);
    if (digit < 0) return 0;
    magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    if (magnitude > LongIntMagnitudeMax) return 0;  // stops growing before it can overflow
  }
  if (negative) return int32_t(-int64_t(magnitude));
  if (magnitude == LongIntMagnitudeMax) return 0;
  return int32_t(magnitude);
}

int16_t SpriteNumber(const std::string& line) { return int16_t(uint16_t(uint32_t(LineToLongInt(line)) & 0xFFFFu)); }

std::string ReadSpriteRecord(Pc& pc, int16_t number, uint8_t (&record)[SpriteRecordBytes]) {
  if (number < 0) return std::to_string(number) + " is not a sprite number";
  DosFile file;
  int error = DosTryOpen(pc, SpriteFileName, FileAccess::Read, file);
  if (error != DosOk) return std::string(SpriteFileName) + " cannot be opened (error " + std::to_string(error) + ")";
  // A part record at the end counts not. The size is taken whole: a sprite file of any
  // size holds the records a number can name, however large it is.
  const uint64_t records = DosFileSize64(pc, file) / SpriteRecordBytes;
  if (uint64_t(number) > records) {
    DosClose(pc, file);
    return std::string(SpriteFileName) + " holds " + std::to_string(records) + " sprites, not " +
           std::to_string(number);
  }
  DosSeek(pc, file, uint32_t(number - 1) * SpriteRecordBytes);
  uint32_t got = 0;
  error = DosTryRead(pc, file, record, SpriteRecordBytes, got);
  DosClose(pc, file);
  if (error == DosOk && got != SpriteRecordBytes) error = ErrShortRead;
  if (error != DosOk) return std::string(SpriteFileName) + " cannot be read (error " + std::to_string(error) + ")";
  return "";
}

void ImportSprite(Pc& pc, Dabbler& d) {
  int16_t number = SpriteNumber(ConsoleReadLine(pc));
  if (number == 0) return;
  uint8_t record[SpriteRecordBytes];
  std::string failure = ReadSpriteRecord(pc, number, record);
  if (!failure.empty()) {
    // Nothing changes; the editing goes on with every edit kept.
    ConsoleWrite(pc, std::string(1, char(KeyBell)));
    ConsoleWriteLine(pc, FailurePrefix + failure);
    return;
  }
  for (int i = 0; i < SpriteColumns; ++i) {
    for (int j = 0; j < SpriteRows; ++j) {
      // The file is outside input: a byte above 15 keeps only the colour bits.
      uint8_t colour = record[i * SpriteRows + j] & ColourMask;
      for (int dy = 0; dy < SpritePixelHeight; ++dy) {
        for (int dx = 0; dx < SpritePixelWidth; ++dx) {
          PlotPixel(pc, SpriteLeft + SpritePixelWidth * i + dx, SpriteTop + SpritePixelHeight * j + dy, colour);
        }
      }
    }
  }
  ReadLifeSize(pc, d);
  DrawAllCells(pc, d);
}
