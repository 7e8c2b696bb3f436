// Scan codes of the keys that have no character: a key read gives 0, then one of these.
#pragma once

#include <cstdint>

constexpr uint8_t ScanF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t ScanF11 = 133;
constexpr uint8_t ScanF12 = 134;
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPgUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPgDn = 81;
constexpr uint8_t ScanIns = 82;
constexpr uint8_t ScanDel = 83;
constexpr uint8_t ScanAltDigit1 = 120;  // Alt with 1..9, 0 gives 120..129

// Scan code of a function key F1..F12 (n from 1).
constexpr uint8_t FunctionKeyScan(int n) { return n <= 10 ? uint8_t(ScanF1 + n - 1) : uint8_t(ScanF11 + n - 11); }

// Scan code of the key of a letter (either case) or digit, as Alt with that key reports
// it; 0 for anything else.
inline uint8_t AltKeyScan(char c) {
  static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
  if (c >= '1' && c <= '9') return uint8_t(ScanAltDigit1 + (c - '1'));
  if (c == '0') return uint8_t(ScanAltDigit1 + 9);
  return 0;
}
