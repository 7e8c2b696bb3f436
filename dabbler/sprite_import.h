// Key L: a sprite of the game's sprite file "KRO.DAT" drawn at its fixed place on the
// screen, from where the part that falls inside the life-size copy enters the picture.
#pragma once

#include <cstdint>
#include <string>

#include "dabbler/dabbler.h"

// The sprite file: records of 20 x 18 colour numbers, column by column, no header.
constexpr const char* SpriteFileName = "KRO.DAT";
constexpr int SpriteColumns = 20;
constexpr int SpriteRows = 18;
constexpr uint32_t SpriteRecordBytes = SpriteColumns * SpriteRows;

// Where the sprite lands: each sprite pixel is a block of 3 x 2 screen pixels from (550, 50).
constexpr int SpriteLeft = 550;
constexpr int SpriteTop = 50;
constexpr int SpritePixelWidth = 3;
constexpr int SpritePixelHeight = 2;

// A typed line as a whole number: leading blanks, an optional sign, then decimal digits
// or "$" and hexadecimal digits, up to the line's end. Anything else, or a value outside
// 32 signed bits, gives 0.
int32_t LineToLongInt(const std::string& line);
// The record number of a typed line: the low 16 bits of its value, signed.
int16_t SpriteNumber(const std::string& line);

// Reads record `number` (from 1) of the sprite file into `record`; returns "" or why no
// sprite can be had.
std::string ReadSpriteRecord(Pc& pc, int16_t number, uint8_t (&record)[SpriteRecordBytes]);

void ImportSprite(Pc& pc, Dabbler& d);
