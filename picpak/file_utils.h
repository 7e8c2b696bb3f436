// Small helpers on names shared by the PICPAK commands.
#pragma once

#include <string>

#include "picpak/library_format.h"

// A copy in which a to z become A to Z; every other byte stays as it is.
std::string UpperCase(const std::string& text);
// The entry name of a path: after the last '\', '/' or ':', before the first '.' after
// that, cut to 8 characters. Slashes end a directory here too.
std::string BaseName(const std::string& path);
// True when a name from the library can be part of a file name: no separator, no drive,
// no "..", no control character.
bool SafeFileName(const std::string& name);
// The line printed in place of writing a file for an entry whose name is not safe.
std::string UnsafeNameLine(int slot);
