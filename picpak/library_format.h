// The layout of the library file "resource.002": a 2850-byte index of 150 slots of 19
// bytes, then the compressed streams. Pure reading and writing of slot fields on the index
// bytes; loading and saving copy all 2850 bytes unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "common/machine.h"

// The index.
constexpr int SlotCount = 150;
constexpr uint32_t SlotBytes = 19;
constexpr uint32_t IndexBytes = SlotCount * SlotBytes;  // 2850: the data area starts here

// Fields of one slot.
constexpr uint32_t SlotNameLength = 0;
constexpr uint32_t SlotName = 1;
constexpr uint32_t SlotStart = 9;
constexpr uint32_t SlotClen = 13;
constexpr uint32_t SlotRlen = 15;
constexpr uint32_t SlotChk = 17;
constexpr uint32_t NameLimit = 8;  // a name is at most 8 characters

constexpr int NoSlot = 0;  // slots are numbered 1 to 150

using LibraryIndex = uint8_t[IndexBytes];

inline uint8_t* SlotAt(uint8_t* index, int slot) { return index + SlotBytes * uint32_t(slot - 1); }
inline const uint8_t* SlotAt(const uint8_t* index, int slot) { return index + SlotBytes * uint32_t(slot - 1); }

inline int32_t SlotStartOf(const uint8_t* slot) { return int32_t(GetLong(slot + SlotStart)); }
inline void SetSlotStart(uint8_t* slot, int32_t start) { PutLong(slot + SlotStart, uint32_t(start)); }
inline uint16_t SlotClenOf(const uint8_t* slot) { return GetWord(slot + SlotClen); }
inline uint16_t SlotRlenOf(const uint8_t* slot) { return GetWord(slot + SlotRlen); }
inline uint16_t SlotChkOf(const uint8_t* slot) { return GetWord(slot + SlotChk); }

// The stored name length, capped at 8: a larger length byte (a file written by other
// means) must not reach into the fields after the name.
inline uint32_t SlotNameLengthOf(const uint8_t* slot) {
  return slot[SlotNameLength] > NameLimit ? NameLimit : slot[SlotNameLength];
}
inline std::string SlotNameOf(const uint8_t* slot) {
  return std::string(reinterpret_cast<const char*>(slot + SlotName), SlotNameLengthOf(slot));
}

// First slot whose name has the key's length and bytes, exactly; an empty key finds nothing.
int FindSlot(const uint8_t* index, const std::string& key);
// Lowest-numbered slot whose Clen is 0.
int FreeSlot(const uint8_t* index);
// Fills a slot: name (at most 8 bytes, the rest of the name field zero) and the fields.
void FillSlot(uint8_t* slot, const std::string& name, int32_t start, uint16_t clen, uint16_t rlen, uint16_t chk);
// The checksum of a picture: the sum of its bytes modulo 65536.
uint16_t PictureChecksum(const uint8_t* bytes, uint32_t count);
