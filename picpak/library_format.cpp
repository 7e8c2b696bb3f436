/*
 * Searches and fills the slots of an index held in memory, without touching the disk. A slot is
 * found by its name alone but is free by its Clen alone, so taking an entry out must clear both
 * the length byte and Clen.
 */
#include "picpak/library_format.h"

#include <cstring>

int FindSlot(const uint8_t* index, const std::string& key) {
  if (key.empty() || key.size() > NameLimit) return NoSlot;  // stored names are 1 to 8 long
  for (int slot = 1; slot <= SlotCount; ++slot) {
    const uint8_t* s = SlotAt(index, slot);
    if (SlotNameLengthOf(s) == key.size() && std::memcmp(s + SlotName, key.data(), key.size()) == 0) return slot;
  }
  return NoSlot;
}

int FreeSlot(const uint8_t* index) {
  for (int slot = 1; slot <= SlotCount; ++slot) {
    if (SlotClenOf(SlotAt(index, slot)) == 0) return slot;
  }
  return NoSlot;
}

void FillSlot(uint8_t* slot, const std::string& name, int32_t start, uint16_t clen, uint16_t rlen, uint16_t chk) {
  // Clearing first leaves zeros after a short name, whatever the slot held before.
  std::memset(slot, 0, SlotBytes);
  size_t length = name.size() > NameLimit ? NameLimit : name.size();
  slot[SlotNameLength] = uint8_t(length);
  std::memcpy(slot + SlotName, name.data(), length);
  SetSlotStart(slot, start);
  PutWord(slot + SlotClen, clen);
  PutWord(slot + SlotRlen, rlen);
  PutWord(slot + SlotChk, chk);
}

uint16_t PictureChecksum(const uint8_t* bytes, uint32_t count) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += bytes[i];
  // A wrap of the 32-bit sum does no harm, as 65536 divides 2^32. 300 bytes of 255 sum to 76500
  // and give 10964.
  return uint16_t(sum);
}
