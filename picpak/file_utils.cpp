#include "picpak/file_utils.h"

#include <cstdint>

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

std::string BaseName(const std::string& path) {
  size_t from = path.find_last_of("\\/:");
  from = from == std::string::npos ? 0 : from + 1;
  size_t stop = path.find('.', from);
  std::string name = path.substr(from, stop == std::string::npos ? std::string::npos : stop - from);
  if (name.size() > NameLimit) name.resize(NameLimit);
  return name;
}

bool SafeFileName(const std::string& name) {
  if (name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const uint8_t b = uint8_t(c);
    if (b < 32 || b == 127 || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::string UnsafeNameLine(int slot) {
  return "Slot " + std::to_string(slot) + ": its name cannot be a file name; no bitmap written.";
}
