// A private directory for fuzz targets that run a whole program on files: made once per
// fuzzer process, entered for each input and emptied after it, removed when the fuzzer ends.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzdir {

inline std::string& Path() {
  static std::string path;
  return path;
}

// Every entry of the directory but "." and "..".
inline std::vector<std::string> Names() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(Path().c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

inline void Empty() {
  for (const std::string& name : Names()) std::remove((Path() + "/" + name).c_str());
}

inline void RemoveAtExit() {
  Empty();
  ::rmdir(Path().c_str());
}

// Enters the directory (made on the first call), empty; returns the directory left.
inline std::string Enter(const char* tag) {
  if (Path().empty()) {
    std::string pattern = std::string("/tmp/kro-fuzz-") + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (::mkdtemp(buffer.data()) == nullptr) std::abort();
    Path() = buffer.data();
    std::atexit(RemoveAtExit);
  }
  char* previous = ::getcwd(nullptr, 0);
  if (previous == nullptr || ::chdir(Path().c_str()) != 0) std::abort();
  std::string left = previous;
  std::free(previous);
  Empty();
  return left;
}

inline void Leave(const std::string& previous) {
  Empty();
  if (::chdir(previous.c_str()) != 0) std::abort();
}

inline void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size)) std::abort();
  std::fclose(file);
}

inline std::vector<uint8_t> ReadFile(const std::string& name, bool* exists = nullptr) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(name.c_str(), "rb");
  if (exists != nullptr) *exists = file != nullptr;
  if (file == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

// Only the named files may be there: anything else is a temporary file left behind.
inline void ExpectOnly(const std::vector<std::string>& allowed) {
  for (const std::string& name : Names()) {
    bool known = false;
    for (const std::string& a : allowed) known = known || a == name;
    if (!known) {
      std::fprintf(stderr, "file left behind: %s\n", name.c_str());
      std::abort();
    }
  }
}

}  // namespace fuzzdir
