// The redo journal's parser on any bytes (a journal is a file that anybody able to write
// the directory may have put there): it never reads outside them, and what it accepts
// is exactly what the writer would make of the same identity and content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/journal_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JournalIdentity file;
  const uint8_t* content = nullptr;
  size_t contentBytes = 0;
  if (!ParseJournal(data, size, file, content, contentBytes)) return 0;
  const std::string head = JournalHead(file, contentBytes);
  uint8_t check[JournalCheckBytes];
  PutJournalCheck(JournalCheck(head, content, contentBytes), check);
  if (head.size() + contentBytes + JournalCheckBytes != size || std::memcmp(data, head.data(), head.size()) != 0 ||
      std::memcmp(data + head.size() + contentBytes, check, JournalCheckBytes) != 0) {
    std::abort();  // accepted something the writer would not have written
  }
  return 0;
}
