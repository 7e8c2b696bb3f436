// The record number typed for key L: whole-line conversion, 32-bit range, low 16 bits.
#include <gtest/gtest.h>

#include "dabbler/sprite_import.h"

namespace {

struct NumberCase {
  const char* line;
  int32_t longValue;  // the whole line as a 32-bit number, 0 when it does not convert
  int16_t record;     // its low 16 bits, signed
};

const NumberCase kCases[] = {
    {"1", 1, 1},
    {"10", 10, 10},
    {"$A", 10, 10},
    {"$a", 10, 10},
    {"$0a", 10, 10},
    {"  7", 7, 7},
    {"+7", 7, 7},
    {"-7", -7, -7},
    {"-$10", -16, -16},
    {"  +$FF", 255, 255},
    {"0007", 7, 7},
    {"", 0, 0},
    {"   ", 0, 0},
    {"7 ", 0, 0},  // trailing blanks do not convert
    {"7x", 0, 0},
    {"x7", 0, 0},
    {"+", 0, 0},
    {"-", 0, 0},
    {"$", 0, 0},
    {"-$", 0, 0},
    {"$G", 0, 0},
    {"A", 0, 0},  // hexadecimal letters need the dollar sign
    {"+-1", 0, 0},
    {"$-1", 0, 0},
    {"1.0", 0, 0},
    {"\t7", 0, 0},  // only blanks are skipped
    {"2147483647", 2147483647, -1},
    {"2147483648", 0, 0},  // one past the 32-bit range
    {"-2147483648", INT32_MIN, 0},
    {"-2147483649", 0, 0},
    {"$7FFFFFFF", 2147483647, -1},
    {"$80000000", 0, 0},
    {"-$80000000", INT32_MIN, 0},
    {"$FFFFFFFF", 0, 0},
    {"99999999999999999999999", 0, 0},
    {"00000000000000000000001", 1, 1},
    {"65536", 65536, 0},  // low 16 bits 0: nothing to import
    {"65537", 65537, 1},
    {"32767", 32767, 32767},
    {"32768", 32768, -32768},
    {"$FFFF", 65535, -1},
    {"-65535", -65535, 1},
};

TEST(SpriteNumber, ConvertsWholeLines) {
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(LineToLongInt(c.line), c.longValue) << "line \"" << c.line << "\"";
    EXPECT_EQ(SpriteNumber(c.line), c.record) << "line \"" << c.line << "\"";
  }
}

}  // namespace
