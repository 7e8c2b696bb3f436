// The key table every presentation shares: each key's codes as the programs read them, the
// Alt, Ctrl and NumLock rules, and each host's names for the keys (SDL's from its own header,
// the browser's and Win32's as their documentation spells them).
#include "platform/key_table.h"

#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL_keycode.h>

#include <set>
#include <string>

namespace {

// The four fields mirror what the tests read from a KeyStroke: whether the press pushes a code at
// all, the character and scan codes, and whether the text input that goes with the press is to be
// dropped. In the cases below a key that pushes nothing has zero in the other three as well.
struct Expected {
  bool pushes;
  int character, scan;
  bool dropText;
};

// Turns a stroke into one line, so a single comparison covers all four fields and a failure prints
// both sides whole. The bools print as 0 or 1: Alt-X, {true, 0, 45, true}, becomes "1 0,45 drop
// 1".
std::string Describe(const KeyStroke& k) {
  return std::to_string(k.pushes) + " " + std::to_string(k.character) + "," + std::to_string(k.scan) + " drop " +
         std::to_string(k.dropText);
}

// Must keep exactly the format of the KeyStroke overload, since the test compares the two texts.
std::string Describe(const Expected& e) {
  return std::to_string(e.pushes) + " " + std::to_string(e.character) + "," + std::to_string(e.scan) + " drop " +
         std::to_string(e.dropText);
}

constexpr KeyModifiers None{};
// The left Alt sets the first two flags and the right Alt only the second, so the first is what
// tells them apart. The rules need this: Alt-X pushes scan 45 with the left key and nothing with
// the right one.
constexpr KeyModifiers LeftAlt{true, true, false, false};
constexpr KeyModifiers RightAlt{false, true, false, false};
constexpr KeyModifiers Ctrl{false, false, true, false};
// Ctrl together with the right Alt must not count as plain Ctrl: Ctrl-C alone would give character
// 3, but this combination pushes nothing.
constexpr KeyModifiers CtrlRightAlt{false, true, true, false};
constexpr KeyModifiers NumLock{false, false, false, true};

// The codes each key gives, as the window has always given them.
TEST(KeyTable, EveryKeyOfTheSdlWindowGivesItsCodes) {
  // Each case pushes either a character with scan 0 or a scan code with character 0, never both.
  // Ctrl with a letter gives its place in the alphabet, A = 1 to Z = 26. Alt with a digit counts
  // from 120 for 1 up to 129 for 0, which comes after 9. Only these Alt and Ctrl codes drop the
  // text; F1 with Alt keeps its plain code and drops nothing.
  const struct {
    SDL_Keycode key;
    KeyModifiers modifiers;
    Expected expected;
  } cases[] = {
      {SDLK_RETURN, None, {true, 13, 0, false}},
      {SDLK_KP_ENTER, None, {true, 13, 0, false}},
      {SDLK_ESCAPE, None, {true, 27, 0, false}},
      {SDLK_BACKSPACE, None, {true, 8, 0, false}},
      {SDLK_TAB, None, {true, 9, 0, false}},
      {SDLK_F1, None, {true, 0, 59, false}},
      {SDLK_F2, None, {true, 0, 60, false}},
      {SDLK_F3, None, {true, 0, 61, false}},
      {SDLK_F4, None, {true, 0, 62, false}},
      {SDLK_F5, None, {true, 0, 63, false}},
      {SDLK_F6, None, {true, 0, 64, false}},
      {SDLK_F7, None, {true, 0, 65, false}},
      {SDLK_F8, None, {true, 0, 66, false}},
      {SDLK_F9, None, {true, 0, 67, false}},
      {SDLK_F10, None, {true, 0, 68, false}},
      {SDLK_F11, None, {true, 0, 133, false}},
      {SDLK_F12, None, {true, 0, 134, false}},
      {SDLK_HOME, None, {true, 0, 71, false}},
      {SDLK_UP, None, {true, 0, 72, false}},
      {SDLK_PAGEUP, None, {true, 0, 73, false}},
      {SDLK_LEFT, None, {true, 0, 75, false}},
      {SDLK_RIGHT, None, {true, 0, 77, false}},
      {SDLK_END, None, {true, 0, 79, false}},
      {SDLK_DOWN, None, {true, 0, 80, false}},
      {SDLK_PAGEDOWN, None, {true, 0, 81, false}},
      {SDLK_INSERT, None, {true, 0, 82, false}},
      {SDLK_DELETE, None, {true, 0, 83, false}},
      {SDLK_KP_7, None, {true, 0, 71, false}},
      {SDLK_KP_8, None, {true, 0, 72, false}},
      {SDLK_KP_9, None, {true, 0, 73, false}},
      {SDLK_KP_4, None, {true, 0, 75, false}},
      {SDLK_KP_6, None, {true, 0, 77, false}},
      {SDLK_KP_1, None, {true, 0, 79, false}},
      {SDLK_KP_2, None, {true, 0, 80, false}},
      {SDLK_KP_3, None, {true, 0, 81, false}},
      {SDLK_KP_0, None, {true, 0, 82, false}},
      {SDLK_KP_PERIOD, None, {true, 0, 83, false}},
      // With NumLock the keypad types its digits, through text input; its cursor keys do not care.
      {SDLK_KP_7, NumLock, {false, 0, 0, false}},
      {SDLK_KP_PERIOD, NumLock, {false, 0, 0, false}},
      {SDLK_HOME, NumLock, {true, 0, 71, false}},
      {SDLK_KP_ENTER, NumLock, {true, 13, 0, false}},
      {SDLK_KP_5, None, {false, 0, 0, false}},
      {SDLK_KP_PLUS, None, {false, 0, 0, false}},
      // Letters and digits type through text input, Alt and Ctrl give their own codes.
      {SDLK_a, None, {false, 0, 0, false}},
      {SDLK_7, None, {false, 0, 0, false}},
      {SDLK_x, LeftAlt, {true, 0, 45, true}},
      {SDLK_a, LeftAlt, {true, 0, 30, true}},
      {SDLK_m, LeftAlt, {true, 0, 50, true}},
      {SDLK_z, LeftAlt, {true, 0, 44, true}},
      {SDLK_1, LeftAlt, {true, 0, 120, true}},
      {SDLK_0, LeftAlt, {true, 0, 129, true}},
      {SDLK_x, RightAlt, {false, 0, 0, false}},
      {SDLK_a, Ctrl, {true, 1, 0, true}},
      {SDLK_z, Ctrl, {true, 26, 0, true}},
      {SDLK_c, CtrlRightAlt, {false, 0, 0, false}},
      {SDLK_5, Ctrl, {false, 0, 0, false}},
      {SDLK_F1, LeftAlt, {true, 0, 59, false}},
      {SDLK_RETURN, Ctrl, {true, 13, 0, false}},
      {SDLK_PLUS, None, {false, 0, 0, false}},
      {SDLK_SPACE, LeftAlt, {false, 0, 0, false}},
      {SDLK_LSHIFT, None, {false, 0, 0, false}},
  };
  for (const auto& c : cases) {
    // Some keys here, such as the left Shift and the keypad's 5, are not among the rows counted at
    // the end of this file, so PressOf also has to cope with a lookup that finds no row and answer
    // with an empty stroke.
    const KeyStroke got = PressOf(KeyRowOfSdl(c.key), c.modifiers);
    EXPECT_EQ(Describe(got), Describe(c.expected)) << "SDL key " << c.key;
  }
}

TEST(KeyTable, TheBrowserAndWin32NamesFindTheirKeys) {
  // A win32Key of 0 marks a key without a virtual key of its own: Win32 reports the keypad's Enter
  // with the same code as the main one. For the keypad, domKey is the name the key has without
  // NumLock, so Numpad7 goes with "Home".
  const struct {
    const char* domCode;
    const char* domKey;
    uint8_t win32Key;
    int character, scan;
  } cases[] = {
      {"Enter", "Enter", 0x0D, 13, 0},
      {"NumpadEnter", "Enter", 0, 13, 0},
      {"Escape", "Escape", 0x1B, 27, 0},
      {"Backspace", "Backspace", 0x08, 8, 0},
      {"Tab", "Tab", 0x09, 9, 0},
      {"F1", "F1", 0x70, 0, 59},
      {"F10", "F10", 0x79, 0, 68},
      {"F11", "F11", 0x7A, 0, 133},
      {"F12", "F12", 0x7B, 0, 134},
      {"Home", "Home", 0x24, 0, 71},
      {"ArrowUp", "ArrowUp", 0x26, 0, 72},
      {"PageUp", "PageUp", 0x21, 0, 73},
      {"ArrowLeft", "ArrowLeft", 0x25, 0, 75},
      {"ArrowRight", "ArrowRight", 0x27, 0, 77},
      {"End", "End", 0x23, 0, 79},
      {"ArrowDown", "ArrowDown", 0x28, 0, 80},
      {"PageDown", "PageDown", 0x22, 0, 81},
      {"Insert", "Insert", 0x2D, 0, 82},
      {"Delete", "Delete", 0x2E, 0, 83},
      {"Numpad7", "Home", 0x67, 0, 71},
      {"Numpad0", "Insert", 0x60, 0, 82},
      {"NumpadDecimal", "Delete", 0x6E, 0, 83},
      {"Numpad3", "PageDown", 0x63, 0, 81},
  };
  for (const auto& c : cases) {
    const KeyRow* row = KeyRowOfDomCode(c.domCode);
    // Has to be an ASSERT, because the lines below read through the row.
    ASSERT_NE(row, nullptr) << c.domCode;
    EXPECT_STREQ(row->domKey, c.domKey);
    EXPECT_EQ(row->win32Key, c.win32Key) << c.domCode;
    const KeyStroke k = PressOf(row, None);
    EXPECT_EQ(k.character, c.character) << c.domCode;
    EXPECT_EQ(k.scan, c.scan) << c.domCode;
    if (c.win32Key != 0) {
      // Compares addresses, not contents: both hosts' names must lead to the very same row, not to
      // another with equal codes.
      EXPECT_EQ(KeyRowOfWin32(c.win32Key), row) << c.domCode;
    }
  }
  // Letters and digits by their place and their virtual key: Alt-Q is 16 and Ctrl-Q 17.
  EXPECT_EQ(PressOf(KeyRowOfDomCode("KeyQ"), LeftAlt).scan, 16);
  EXPECT_EQ(PressOf(KeyRowOfWin32('Q'), Ctrl).character, 17);
  // Alt-1 is 120, so Alt-9 is 120 + 8 = 128.
  EXPECT_EQ(PressOf(KeyRowOfDomCode("Digit9"), LeftAlt).scan, 128);
  EXPECT_EQ(PressOf(KeyRowOfWin32('9'), LeftAlt).scan, 128);
  // The virtual key of a letter is its capital, while domKey holds the small letter.
  EXPECT_STREQ(KeyRowOfWin32('Q')->domKey, "q");
  // Keys that only type text have no row, and the lookup says so with a null pointer.
  EXPECT_EQ(KeyRowOfDomCode("Space"), nullptr);
  EXPECT_EQ(KeyRowOfDomCode("NumpadAdd"), nullptr);
  // 0 stands for "no virtual key" in the table, so looking it up must not return the keypad's
  // Enter, whose field holds 0.
  EXPECT_EQ(KeyRowOfWin32(0), nullptr);
}

// No host name means two keys: a presentation finds one row per key.
TEST(KeyTable, EachHostNameIsOneKeyOnly) {
  std::set<int32_t> sdl;
  std::set<std::string> dom, names;
  std::set<int> win32;
  for (int i = 0; i < KeyTableRows; ++i) {
    const KeyRow& row = KeyTable[i];
    // insert gives false in second when the value is already in the set, so a repeated name fails
    // here and the message names the later row.
    EXPECT_TRUE(sdl.insert(row.sdlKey).second) << row.name;
    EXPECT_TRUE(dom.insert(row.domCode).second) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    // 0 is no name, so it is left out and may stand in more than one row.
    if (row.win32Key != 0) {
      EXPECT_TRUE(win32.insert(row.win32Key).second) << row.name;
    }
    // Looks each row up by its own name and expects its own address back, which also shows that
    // the lookups return rows of KeyTable itself and not copies.
    EXPECT_EQ(KeyRowOfSdl(row.sdlKey), &row);
    EXPECT_EQ(KeyRowOfDomCode(row.domCode), &row);
  }
  // 5 + 22 + 10 + 26 + 10 = 73. Adding or removing a row means changing this number too.
  EXPECT_EQ(KeyTableRows, 73);  // 5 character keys, 22 without one, 10 on the keypad, 26 letters, 10 digits
}

}  // namespace
