// A whole file written on the host without the DOS machine, for tools that run beside the
// programs (kro-gif): the same promises as the programs' own files written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Puts `count` bytes in place of the file `hostPath` names, all or nothing: a temporary
// file made exclusively beside it (its name cut to fit the host's limit), given the old
// file's permission bits, owner and group, flushed and renamed over it; links followed
// as the host's protected-links rule allows; a file with other hard links, or whose owner
// cannot be kept, written over where it lies through a redo journal; a device, FIFO or
// socket refused; leftovers of killed writers removed; a file that holds these bytes
// already left alone. Returns 0, or the DOS error number with `why` set to one line.
int WriteHostFileWhole(const std::string& hostPath, const uint8_t* bytes, size_t count, std::string& why);
