// Small helpers on names shared by the PICPAK commands.
#pragma once

#include <string>

#include "common/machine.h"
#include "picpak/library_format.h"

// The entry name of a path: after the last '\', '/' or ':', before the first '.' after
// that, cut to 8 characters. Slashes end a directory here too.
std::string BaseName(const std::string& path);

// A control character: one that a terminal may take as an instruction (bytes 0 to 31 and
// 127). Bytes from 128 up are letters of the DOS code page and stay as they are.
constexpr bool IsControlCharacter(uint8_t b) { return b < 32 || b == 127; }
// A name as it reaches the console or standard output: each control character shown as
// '?', so that a name written by other means cannot drive the terminal; every other byte,
// and so every name PICPAK stores, stays as it is. The length is unchanged.
std::string ShownName(const std::string& name);
