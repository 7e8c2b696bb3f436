// The redo journal's layout (see journal_format.h).
#include "platform/journal_format.h"

#include <cstring>

namespace {

constexpr uint8_t JournalMagic[8] = {'K', 'R', 'O', 'R', 'E', 'D', 'O', '1'};
constexpr uint64_t FnvOffset = 14695981039346656037ull;
constexpr uint64_t FnvPrime = 1099511628211ull;

// FNV-1a over 8-byte words, then the bytes left: it only has to tell a journal that was
// cut or spoilt from a whole one, and a word at a time keeps it off the write's cost.
uint64_t Fnv(uint64_t hash, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | bytes[i + size_t(k)];
    hash = (hash ^ word) * FnvPrime;
  }
  for (; i < count; ++i) hash = (hash ^ bytes[i]) * FnvPrime;
  return hash;
}

void Put(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint64_t Get(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

}  // namespace

std::string JournalHead(const JournalIdentity& file, uint64_t contentBytes) {
  uint8_t header[JournalHeaderBytes];
  std::memcpy(header, JournalMagic, sizeof JournalMagic);
  Put(header + 8, contentBytes, 8);
  Put(header + 16, file.device, 8);
  Put(header + 24, file.inode, 8);
  Put(header + 32, file.name.size(), 4);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + file.name;
}

// In two pieces, header with name and content, as both the writer and the reader have them.
uint64_t JournalCheck(const std::string& head, const uint8_t* content, size_t contentBytes) {
  return Fnv(Fnv(FnvOffset, reinterpret_cast<const uint8_t*>(head.data()), head.size()), content, contentBytes);
}

void PutJournalCheck(uint64_t check, uint8_t out[JournalCheckBytes]) { Put(out, check, 8); }

bool ParseJournal(const uint8_t* bytes, size_t size, JournalIdentity& file, const uint8_t*& content,
                  size_t& contentBytes) {
  if (size < JournalHeaderBytes + JournalCheckBytes || std::memcmp(bytes, JournalMagic, sizeof JournalMagic) != 0) {
    return false;
  }
  const uint64_t length = Get(bytes + 8, 8);
  const uint64_t nameBytes = Get(bytes + 32, 4);
  if (nameBytes == 0 || nameBytes > MaxJournalName || length > MaxJournalContent) return false;
  if (size != JournalHeaderBytes + nameBytes + length + JournalCheckBytes) return false;
  const std::string head(reinterpret_cast<const char*>(bytes), JournalHeaderBytes + size_t(nameBytes));
  const uint8_t* body = bytes + head.size();
  if (JournalCheck(head, body, size_t(length)) != Get(bytes + size - JournalCheckBytes, 8)) return false;
  file.device = Get(bytes + 16, 8);
  file.inode = Get(bytes + 24, 8);
  file.name = head.substr(JournalHeaderBytes);
  content = body;
  contentBytes = size_t(length);
  return file.name.find('/') == std::string::npos && file.name.find('\0') == std::string::npos && file.name != "." &&
         file.name != "..";
}
