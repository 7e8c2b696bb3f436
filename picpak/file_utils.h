// Small helpers on names shared by the PICPAK commands.
#pragma once

#include <string>

#include "common/machine.h"
#include "picpak/library_format.h"

// The entry name of a path: after the last '\', '/' or ':', before the first '.' after
// that, cut to 8 characters. Slashes end a directory here too.
std::string BaseName(const std::string& path);
