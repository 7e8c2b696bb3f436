// The numbers and byte orders of the PC that the programs and platform/ must spell alike:
// the mouse driver behind interrupt 33h, the key codes, colour numbers, little-endian
// words, and the case folding of DOS names and command words. Each is spelled once, here;
// common/services.h includes this file, so every program and backend sees the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- mouse driver (interrupt 33h)

constexpr uint8_t MouseInterrupt = 0x33;
constexpr uint8_t IretOpcode = 0xCF;  // a vector pointing at this byte leads to no driver

// Driver functions, chosen by AX.
constexpr uint16_t MouseFunctionReset = 0;  // AX = ResetDriverPresent when a driver answers, BX = buttons
constexpr uint16_t MouseFunctionShow = 1;
constexpr uint16_t MouseFunctionHide = 2;
constexpr uint16_t MouseFunctionStatus = 3;  // BX = buttons held, CX = x, DX = y
constexpr uint16_t ResetDriverPresent = 0xFFFF;

// Button bits of the status word (BX).
constexpr uint16_t MouseLeftBit = 1;
constexpr uint16_t MouseRightBit = 2;
constexpr uint16_t MouseMiddleBit = 4;

// ---------------------------------------------------------------- keyboard

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEsc = 27;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyTab = 9;
constexpr uint8_t KeyBell = 7;
constexpr uint8_t KeyDelete = 127;  // terminals send it for Backspace
// A key without a character reads as this code, then its scan code (platform/key_codes.h).
constexpr uint8_t ExtendedKeyPrefix = 0;

// ---------------------------------------------------------------- colours

// A colour number is four bits, one per bit plane of the EGA; masking with this keeps a
// value a colour number and makes colour steps wrap from 15 to 0 and back.
constexpr uint8_t ColourMask = 0x0F;

// ---------------------------------------------------------------- little-endian numbers

// Every number in the files is little-endian (low byte first), whatever the host is.
inline uint16_t GetWord(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLong(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetQuad(const uint8_t* p) { return uint64_t(GetLong(p)) | uint64_t(GetLong(p + 4)) << 32; }
inline void PutWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLong(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutQuad(uint8_t* p, uint64_t v) {
  PutLong(p, uint32_t(v));
  PutLong(p + 4, uint32_t(v >> 32));
}

// ---------------------------------------------------------------- case folding

// DOS folds only a to z: bytes above 127 and every other byte stay as they are, whatever
// the host's locale says.
constexpr uint8_t UpCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }
constexpr uint8_t LowCase(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = char(UpCase(uint8_t(c)));
  return text;
}
inline std::string LowerCase(std::string text) {
  for (char& c : text) c = char(LowCase(uint8_t(c)));
  return text;
}
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpCase(uint8_t(a[i])) != UpCase(uint8_t(b[i]))) return false;
  }
  return true;
}
