// The redo journal's layout, pure: the journal of a file written over in place holds the
// file's identity, its name and its whole new content, with a check that tells a whole
// journal from one cut short or spoilt. No host calls: the disk layer writes and reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// magic "KROREDO1", content length, device, inode (8 bytes each, little-endian), name
// length (4); then the name, the content, and the check (8).
constexpr size_t JournalHeaderBytes = 8 + 8 + 8 + 8 + 4;
constexpr size_t JournalCheckBytes = 8;
constexpr uint32_t MaxJournalName = 4096;  // a host file name is at most 255 bytes
// The largest file written whole: the programs' stay under 16 MB, kro-gif's output is
// bounded by its 1 GB decoding cap. A longer journal is not one of ours.
constexpr uint64_t MaxJournalContent = uint64_t(1) << 30;
constexpr uint64_t MaxJournalBytes = JournalHeaderBytes + MaxJournalName + MaxJournalContent + JournalCheckBytes;

struct JournalIdentity {
  uint64_t device = 0, inode = 0;
  std::string name;  // the file's name in the journal's directory
};

// The header and the name, ahead of the content; and the check that follows the content.
std::string JournalHead(const JournalIdentity& file, uint64_t contentBytes);
uint64_t JournalCheck(const std::string& head, const uint8_t* content, size_t contentBytes);
void PutJournalCheck(uint64_t check, uint8_t out[JournalCheckBytes]);

// A whole journal of `size` bytes, unchanged, naming a file of its own directory (no '/',
// not "." or ".."): fills `file`, `content` and `contentBytes`. False for anything else.
bool ParseJournal(const uint8_t* bytes, size_t size, JournalIdentity& file, const uint8_t*& content,
                  size_t& contentBytes);
