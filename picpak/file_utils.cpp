/*
 * Cuts paths down to entry names and makes names fit to print.
 */
#include "picpak/file_utils.h"

std::string BaseName(const std::string& path) {
  size_t from = path.find_last_of("\\/:");
  from = from == std::string::npos ? 0 : from + 1;
  // Searching from the name on skips dots in directories: A.B\SPIDER.DAT gives SPIDER, .DAT an
  // empty name.
  size_t stop = path.find('.', from);
  std::string name = path.substr(from, stop == std::string::npos ? std::string::npos : stop - from);
  if (name.size() > NameLimit) name.resize(NameLimit);
  return name;
}

std::string ShownName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    if (IsControlCharacter(uint8_t(c))) c = '?';
  }
  return shown;
}
