// Tiles drawn from a pixel rule, the screens they should give, and headless runs.
#pragma once

#include <functional>

#include "common/image_block.h"
#include "tests/picpak/library_fixture.h"
#include "tests/support/block.h"
#include "tests/support/shot.h"

// Tile number k: stripes and a border, different for each k.
inline PixelRule TileRule(int k) {
  return [k](int x, int y) -> uint8_t {
    if (x == 0 || y == 0 || x == 180 || y == 120) return uint8_t(1 + k % 15);
    return uint8_t((x / (3 + k % 5) + y / 7 + k) % 16);
  };
}

inline Bytes TileOf(int k) { return MakeBlock(181, 121, TileRule(k)); }

inline ScreenColoursGrid BlankScreen() { return ScreenColoursGrid(size_t(ShotWidth) * ShotHeight, 0); }

inline void PutTile(ScreenColoursGrid& screen, int k, int left, int top) {
  PixelRule rule = TileRule(k);
  for (int y = 0; y < 121; ++y)
    for (int x = 0; x < 181; ++x) screen[size_t(top + y) * ShotWidth + size_t(left + x)] = rule(x, y);
}

// A library whose used slots hold tiles k = 1, 2, ... named T1, T2, ...; an entry of
// `slots` that is false is a free slot.
inline Bytes TileLibrary(const std::vector<bool>& slots) {
  std::vector<FixtureSlot> list;
  int k = 0;
  for (bool used : slots) {
    if (!used) {
      list.push_back({});
      continue;
    }
    ++k;
    list.push_back(Stored("T" + std::to_string(k), TileOf(k)));
  }
  return LibraryFile(list);
}

inline std::vector<bool> Used(int n) { return std::vector<bool>(size_t(n), true); }

inline ProgramRun Headless(const std::vector<std::string>& words, const std::string& script) {
  WriteFileText("script.txt", script);
  PcOptions options;
  options.video = "headless";
  options.inputScript = "script.txt";
  return Picpak(words, options);
}

constexpr int PageX[3] = {0, 213, 416};
constexpr int PageY[2] = {0, 175};
