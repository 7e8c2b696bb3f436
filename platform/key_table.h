// The keys a presentation turns into key codes of the machine, one table for all of them:
// each row names a key, what it gives (a character code, a scan code, or the Alt and Ctrl
// rules of a letter or digit) and its name in each host's keyboard events: the SDL keycode,
// the browser's KeyboardEvent.code and .key, and the Win32 virtual-key code. Keys that are
// not in the table give their character through the host's text input, if any. Plain
// numbers and names: no host header, so every presentation uses the same table.
#pragma once

#include <cstdint>

enum class KeyKind : uint8_t {
  Character,  // always this character code (Enter, Esc, Backspace, Tab)
  Scan,       // a key without a character: 0, then this scan code
  Keypad,     // a scan code while NumLock is off; with NumLock the key types its digit
  Letter,     // its character comes as text; Alt and Ctrl with it have their own codes
  Digit,      // its character comes as text; Alt with it has its own code
};

struct KeyRow {
  const char* name;
  KeyKind kind;
  uint8_t code;         // Character: the code; Scan, Keypad: the scan code; Letter, Digit: the lower-case character
  int32_t sdlKey;       // SDL_Keycode
  const char* domCode;  // KeyboardEvent.code: the key's place, whatever the layout
  const char* domKey;   // KeyboardEvent.key with NumLock off and no modifier
  uint8_t win32Key;     // virtual-key code; 0 where the key arrives as another row's (keypad Enter as Enter)
};

extern const KeyRow KeyTable[];
extern const int KeyTableRows;

const KeyRow* KeyRowOfSdl(int32_t sdlKey);
const KeyRow* KeyRowOfDomCode(const char* code);
const KeyRow* KeyRowOfWin32(uint8_t virtualKey);

// The modifiers the rules look at. Only the left Alt makes the Alt codes: the right one is
// AltGr on many layouts, and types characters.
struct KeyModifiers {
  bool leftAlt = false;
  bool anyAlt = false;
  bool ctrl = false;
  bool numLock = false;
};

// What one key press gives the program: the two bytes for PushKey, or nothing (the
// character, if any, comes with the host's text input). `dropText` says the host's text for
// this press, if it sends any, is to be ignored: the press gave its own code.
struct KeyStroke {
  bool pushes = false;
  uint8_t character = 0;
  uint8_t scan = 0;
  bool dropText = false;
};

KeyStroke PressOf(const KeyRow* row, const KeyModifiers& modifiers);
