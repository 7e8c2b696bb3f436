// The key table and the rules that turn a press of one of its keys into key codes.
#include "platform/key_table.h"

#include <cstring>

#include "common/machine.h"
#include "platform/key_codes.h"

namespace {

// SDL's keycode of a key that has no character of its own: its SDL scancode with bit 30.
constexpr int32_t SdlScan(int scancode) { return scancode | (int32_t(1) << 30); }

}  // namespace

// Keypad rows give with NumLock off what the cursor key printed on them gives; their DOM
// key names are those of NumLock off. On Windows the keypad with NumLock off arrives as the
// cursor keys themselves, and keypad Enter as Enter.
const KeyRow KeyTable[] = {
    {"Enter", KeyKind::Character, KeyEnter, '\r', "Enter", "Enter", 0x0D},
    {"Keypad Enter", KeyKind::Character, KeyEnter, SdlScan(88), "NumpadEnter", "Enter", 0},
    {"Esc", KeyKind::Character, KeyEsc, '\x1B', "Escape", "Escape", 0x1B},
    {"Backspace", KeyKind::Character, KeyBackspace, '\b', "Backspace", "Backspace", 0x08},
    {"Tab", KeyKind::Character, KeyTab, '\t', "Tab", "Tab", 0x09},
    {"F1", KeyKind::Scan, FunctionKeyScan(1), SdlScan(58), "F1", "F1", 0x70},
    {"F2", KeyKind::Scan, FunctionKeyScan(2), SdlScan(59), "F2", "F2", 0x71},
    {"F3", KeyKind::Scan, FunctionKeyScan(3), SdlScan(60), "F3", "F3", 0x72},
    {"F4", KeyKind::Scan, FunctionKeyScan(4), SdlScan(61), "F4", "F4", 0x73},
    {"F5", KeyKind::Scan, FunctionKeyScan(5), SdlScan(62), "F5", "F5", 0x74},
    {"F6", KeyKind::Scan, FunctionKeyScan(6), SdlScan(63), "F6", "F6", 0x75},
    {"F7", KeyKind::Scan, FunctionKeyScan(7), SdlScan(64), "F7", "F7", 0x76},
    {"F8", KeyKind::Scan, FunctionKeyScan(8), SdlScan(65), "F8", "F8", 0x77},
    {"F9", KeyKind::Scan, FunctionKeyScan(9), SdlScan(66), "F9", "F9", 0x78},
    {"F10", KeyKind::Scan, FunctionKeyScan(10), SdlScan(67), "F10", "F10", 0x79},
    {"F11", KeyKind::Scan, FunctionKeyScan(11), SdlScan(68), "F11", "F11", 0x7A},
    {"F12", KeyKind::Scan, FunctionKeyScan(12), SdlScan(69), "F12", "F12", 0x7B},
    {"Home", KeyKind::Scan, ScanHome, SdlScan(74), "Home", "Home", 0x24},
    {"Up", KeyKind::Scan, ScanUp, SdlScan(82), "ArrowUp", "ArrowUp", 0x26},
    {"PgUp", KeyKind::Scan, ScanPgUp, SdlScan(75), "PageUp", "PageUp", 0x21},
    {"Left", KeyKind::Scan, ScanLeft, SdlScan(80), "ArrowLeft", "ArrowLeft", 0x25},
    {"Right", KeyKind::Scan, ScanRight, SdlScan(79), "ArrowRight", "ArrowRight", 0x27},
    {"End", KeyKind::Scan, ScanEnd, SdlScan(77), "End", "End", 0x23},
    {"Down", KeyKind::Scan, ScanDown, SdlScan(81), "ArrowDown", "ArrowDown", 0x28},
    {"PgDn", KeyKind::Scan, ScanPgDn, SdlScan(78), "PageDown", "PageDown", 0x22},
    {"Ins", KeyKind::Scan, ScanIns, SdlScan(73), "Insert", "Insert", 0x2D},
    {"Del", KeyKind::Scan, ScanDel, '\x7F', "Delete", "Delete", 0x2E},
    {"Keypad 7", KeyKind::Keypad, ScanHome, SdlScan(95), "Numpad7", "Home", 0x67},
    {"Keypad 8", KeyKind::Keypad, ScanUp, SdlScan(96), "Numpad8", "ArrowUp", 0x68},
    {"Keypad 9", KeyKind::Keypad, ScanPgUp, SdlScan(97), "Numpad9", "PageUp", 0x69},
    {"Keypad 4", KeyKind::Keypad, ScanLeft, SdlScan(92), "Numpad4", "ArrowLeft", 0x64},
    {"Keypad 6", KeyKind::Keypad, ScanRight, SdlScan(94), "Numpad6", "ArrowRight", 0x66},
    {"Keypad 1", KeyKind::Keypad, ScanEnd, SdlScan(89), "Numpad1", "End", 0x61},
    {"Keypad 2", KeyKind::Keypad, ScanDown, SdlScan(90), "Numpad2", "ArrowDown", 0x62},
    {"Keypad 3", KeyKind::Keypad, ScanPgDn, SdlScan(91), "Numpad3", "PageDown", 0x63},
    {"Keypad 0", KeyKind::Keypad, ScanIns, SdlScan(98), "Numpad0", "Insert", 0x60},
    {"Keypad .", KeyKind::Keypad, ScanDel, SdlScan(99), "NumpadDecimal", "Delete", 0x6E},
    {"A", KeyKind::Letter, 'a', 'a', "KeyA", "a", 'A'},
    {"B", KeyKind::Letter, 'b', 'b', "KeyB", "b", 'B'},
    {"C", KeyKind::Letter, 'c', 'c', "KeyC", "c", 'C'},
    {"D", KeyKind::Letter, 'd', 'd', "KeyD", "d", 'D'},
    {"E", KeyKind::Letter, 'e', 'e', "KeyE", "e", 'E'},
    {"F", KeyKind::Letter, 'f', 'f', "KeyF", "f", 'F'},
    {"G", KeyKind::Letter, 'g', 'g', "KeyG", "g", 'G'},
    {"H", KeyKind::Letter, 'h', 'h', "KeyH", "h", 'H'},
    {"I", KeyKind::Letter, 'i', 'i', "KeyI", "i", 'I'},
    {"J", KeyKind::Letter, 'j', 'j', "KeyJ", "j", 'J'},
    {"K", KeyKind::Letter, 'k', 'k', "KeyK", "k", 'K'},
    {"L", KeyKind::Letter, 'l', 'l', "KeyL", "l", 'L'},
    {"M", KeyKind::Letter, 'm', 'm', "KeyM", "m", 'M'},
    {"N", KeyKind::Letter, 'n', 'n', "KeyN", "n", 'N'},
    {"O", KeyKind::Letter, 'o', 'o', "KeyO", "o", 'O'},
    {"P", KeyKind::Letter, 'p', 'p', "KeyP", "p", 'P'},
    {"Q", KeyKind::Letter, 'q', 'q', "KeyQ", "q", 'Q'},
    {"R", KeyKind::Letter, 'r', 'r', "KeyR", "r", 'R'},
    {"S", KeyKind::Letter, 's', 's', "KeyS", "s", 'S'},
    {"T", KeyKind::Letter, 't', 't', "KeyT", "t", 'T'},
    {"U", KeyKind::Letter, 'u', 'u', "KeyU", "u", 'U'},
    {"V", KeyKind::Letter, 'v', 'v', "KeyV", "v", 'V'},
    {"W", KeyKind::Letter, 'w', 'w', "KeyW", "w", 'W'},
    {"X", KeyKind::Letter, 'x', 'x', "KeyX", "x", 'X'},
    {"Y", KeyKind::Letter, 'y', 'y', "KeyY", "y", 'Y'},
    {"Z", KeyKind::Letter, 'z', 'z', "KeyZ", "z", 'Z'},
    {"0", KeyKind::Digit, '0', '0', "Digit0", "0", '0'},
    {"1", KeyKind::Digit, '1', '1', "Digit1", "1", '1'},
    {"2", KeyKind::Digit, '2', '2', "Digit2", "2", '2'},
    {"3", KeyKind::Digit, '3', '3', "Digit3", "3", '3'},
    {"4", KeyKind::Digit, '4', '4', "Digit4", "4", '4'},
    {"5", KeyKind::Digit, '5', '5', "Digit5", "5", '5'},
    {"6", KeyKind::Digit, '6', '6', "Digit6", "6", '6'},
    {"7", KeyKind::Digit, '7', '7', "Digit7", "7", '7'},
    {"8", KeyKind::Digit, '8', '8', "Digit8", "8", '8'},
    {"9", KeyKind::Digit, '9', '9', "Digit9", "9", '9'},
};
// The header declares the array without a size, so the count has to be taken here, where the
// initialiser makes the type complete. A new row is counted by itself.
const int KeyTableRows = int(sizeof KeyTable / sizeof KeyTable[0]);

// Walks the rows in order and gives the first match as a pointer into the static table, so the
// caller frees nothing and may keep it for the whole run. PressOf takes the result as it is,
// nullptr included.
const KeyRow* KeyRowOfSdl(int32_t sdlKey) {
  for (const KeyRow& row : KeyTable) {
    // Bit 30 keeps scancodes and characters apart in this one comparison: Keypad 9 has scancode
    // 97, which is also the character 'a', but its row holds 0x40000061 while the row of A holds
    // 0x61.
    if (row.sdlKey == sdlKey) return &row;
  }
  return nullptr;
}

// Looks by the key's place, not by its domKey, because domKey is not unique: "Home" stands in the
// rows of both Home and Keypad 7, and only the code tells which one follows NumLock. `code` must
// be a terminated string, not null.
const KeyRow* KeyRowOfDomCode(const char* code) {
  for (const KeyRow& row : KeyTable) {
    // The match is exact, case included: "KeyA" finds a row, "keya" does not.
    if (std::strcmp(row.domCode, code) == 0) return &row;
  }
  return nullptr;
}

const KeyRow* KeyRowOfWin32(uint8_t virtualKey) {
  // Zero marks a row without a virtual key of its own. Without this test a key code of 0 would
  // match the Keypad Enter row and type Enter.
  if (virtualKey == 0) return nullptr;
  for (const KeyRow& row : KeyTable) {
    // The argument must be a virtual-key code and not a character: 0x41 finds A, but 0x61, the
    // character 'a', finds Keypad 1.
    if (row.win32Key == virtualKey) return &row;
  }
  return nullptr;
}

// The branches go from the modified meanings of a key to its plain one, and the first that fits
// decides. With left Alt and Ctrl both held, a letter therefore gives its Alt code.
KeyStroke PressOf(const KeyRow* row, const KeyModifiers& modifiers) {
  KeyStroke press;
  // An unknown key pushes nothing and leaves dropText false, so the host's text for it still
  // counts.
  if (row == nullptr) return press;
  const bool letter = row->kind == KeyKind::Letter;
  if (modifiers.leftAlt && (letter || row->kind == KeyKind::Digit)) {
    // Character 0 makes PushKey queue the extended prefix and then the scan code: Alt with A gives
    // 30, with 1 gives 120, with 0 gives 129.
    press = KeyStroke{true, 0, AltKeyScan(char(row->code)), true};
  } else if (modifiers.ctrl && !modifiers.anyAlt && letter) {
    // Row codes of letters are lower case, so C gives 'c' - 'a' + 1 = 3 and Z gives 26. Any Alt
    // rules this out, since AltGr can be reported as Ctrl with Alt and must go on typing its
    // character.
    press = KeyStroke{true, uint8_t(row->code - 'a' + 1), 0, true};  // its control code
  } else if (row->kind == KeyKind::Character) {
    // Modifiers make no difference to these keys: Enter with Ctrl or Alt is still Enter.
    press = KeyStroke{true, row->code, 0, false};
  } else if (row->kind == KeyKind::Scan || (row->kind == KeyKind::Keypad && !modifiers.numLock)) {
    // PushKey sends the scan code only when the character it gets is 0, so the prefix has to be 0
    // here. Up and, with NumLock off, Keypad 8 both end as scan code 72.
    press = KeyStroke{true, ExtendedKeyPrefix, row->code, false};
  }
  // Still empty for a plain letter or digit, a digit with Ctrl, and a keypad digit with NumLock
  // on: their character is left to the host's text input.
  return press;
}
