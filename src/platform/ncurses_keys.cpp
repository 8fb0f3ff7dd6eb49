// The translation tables from curses input to PC key pairs: scan codes of the US keyboard
// for the characters, and the function-key codes of curses for the keys without one.
#include "platform/ncurses_keys.h"

#include <curses.h>

#include <array>

#include "platform/cp437.h"

namespace vexa::platform {
namespace {

// Scan codes of the punctuation keys of the US layout, shifted and unshifted.
struct CharScan {
  char ch;
  std::uint8_t scan;
};
constexpr std::array kPunctuationScans{
    CharScan{'!', 0x02}, CharScan{'@', 0x03}, CharScan{'#', 0x04}, CharScan{'$', 0x05},
    CharScan{'%', 0x06}, CharScan{'^', 0x07}, CharScan{'&', 0x08}, CharScan{'*', 0x09},
    CharScan{'(', 0x0A}, CharScan{')', 0x0B}, CharScan{'-', 0x0C}, CharScan{'_', 0x0C},
    CharScan{'=', 0x0D}, CharScan{'+', 0x0D}, CharScan{'[', 0x1A}, CharScan{'{', 0x1A},
    CharScan{']', 0x1B}, CharScan{'}', 0x1B}, CharScan{';', 0x27}, CharScan{':', 0x27},
    CharScan{'\'', 0x28}, CharScan{'"', 0x28}, CharScan{'`', 0x29}, CharScan{'~', 0x29},
    CharScan{'\\', 0x2B}, CharScan{'|', 0x2B}, CharScan{',', 0x33}, CharScan{'<', 0x33},
    CharScan{'.', 0x34}, CharScan{'>', 0x34}, CharScan{'/', 0x35}, CharScan{'?', 0x35},
    CharScan{' ', keys::kScanSpace},
};

// Control characters that are keys of their own rather than Ctrl+letter.
struct ControlKey {
  std::uint32_t code;
  keys::KeyPress key;
};
constexpr std::array kControlKeys{
    ControlKey{0x08, {keys::kBackspace, keys::kScanBackspace}},
    ControlKey{0x7F, {keys::kBackspace, keys::kScanBackspace}},
    ControlKey{0x09, {keys::kTab, keys::kScanTab}},
    ControlKey{0x0D, {keys::kEnter, keys::kScanEnter}},
    ControlKey{0x0A, {keys::kEnter, keys::kScanEnter}},
    ControlKey{0x1B, {keys::kEscape, keys::kScanEscape}},
    ControlKey{0x1C, {0x1C, 0x2B}},  // Ctrl+backslash
    ControlKey{0x1D, {0x1D, 0x1B}},  // Ctrl+]
    ControlKey{0x1E, {0x1E, 0x07}},  // Ctrl+^
    ControlKey{0x1F, {0x1F, 0x0C}},  // Ctrl+_
};

// Function-key codes of curses and the PC scan codes they stand for.
struct CodeScan {
  int code;
  keys::KeyPress key;
};
constexpr std::array kKeyCodes{
    CodeScan{KEY_UP, {0, keys::kUp}},         CodeScan{KEY_DOWN, {0, keys::kDown}},
    CodeScan{KEY_LEFT, {0, keys::kLeft}},     CodeScan{KEY_RIGHT, {0, keys::kRight}},
    CodeScan{KEY_HOME, {0, keys::kHome}},     CodeScan{KEY_END, {0, keys::kEnd}},
    CodeScan{KEY_PPAGE, {0, keys::kPgUp}},    CodeScan{KEY_NPAGE, {0, keys::kPgDn}},
    CodeScan{KEY_IC, {0, keys::kIns}},        CodeScan{KEY_DC, {0, keys::kDel}},
    CodeScan{KEY_FIND, {0, keys::kHome}},     CodeScan{KEY_SELECT, {0, keys::kEnd}},
    CodeScan{KEY_A1, {0, keys::kHome}},       CodeScan{KEY_A3, {0, keys::kPgUp}},
    CodeScan{KEY_C1, {0, keys::kEnd}},        CodeScan{KEY_C3, {0, keys::kPgDn}},
    CodeScan{KEY_F(1), {0, keys::kF1}},       CodeScan{KEY_F(2), {0, keys::kF2}},
    CodeScan{KEY_F(3), {0, keys::kF3}},       CodeScan{KEY_F(4), {0, keys::kF4}},
    CodeScan{KEY_F(5), {0, keys::kF5}},       CodeScan{KEY_F(6), {0, keys::kF6}},
    CodeScan{KEY_F(7), {0, keys::kF7}},       CodeScan{KEY_F(8), {0, keys::kF8}},
    CodeScan{KEY_F(9), {0, keys::kF9}},       CodeScan{KEY_F(10), {0, keys::kF10}},
    CodeScan{KEY_ENTER, {keys::kEnter, keys::kScanEnter}},
    CodeScan{KEY_BACKSPACE, {keys::kBackspace, keys::kScanBackspace}},
    CodeScan{KEY_BTAB, {0, keys::kScanTab}},  // Shift+Tab
};

// The scan code a printable ASCII character's key reports; 0 when unknown.
std::uint8_t ScanOfPrintable(char ch) {
  if (const std::uint8_t letter = keys::LetterScanCode(ch); letter != 0) return letter;
  if (const std::uint8_t digit = keys::DigitScanCode(ch); digit != 0) return digit;
  for (const CharScan& entry : kPunctuationScans) {
    if (entry.ch == ch) return entry.scan;
  }
  return 0;
}

// A wide character as a key: control keys, Ctrl+letter, ASCII, then code page 437.
bool TranslateCharacter(std::uint32_t code, keys::KeyPress& key) {
  for (const ControlKey& entry : kControlKeys) {
    if (entry.code == code) {
      key = entry.key;
      return true;
    }
  }
  if (code >= 0x01 && code <= 0x1A) {  // Ctrl+A .. Ctrl+Z
    key = {static_cast<std::uint8_t>(code), keys::LetterScanCode(static_cast<char>('A' + code - 1))};
    return true;
  }
  if (code >= 0x20 && code < 0x7F) {
    key = {static_cast<std::uint8_t>(code), ScanOfPrintable(static_cast<char>(code))};
    return true;
  }
  std::uint8_t byte = 0;
  if (code >= 0x80 && UnicodeToCp437High(static_cast<char32_t>(code), byte)) {
    key = {byte, 0};
    return true;
  }
  return false;
}

}  // namespace

bool TranslateCursesInput(CursesInput input, keys::KeyPress& key) {
  if (!input.keyCode) return TranslateCharacter(input.value, key);
  for (const CodeScan& entry : kKeyCodes) {
    if (static_cast<std::uint32_t>(entry.code) == input.value) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

bool TranslateAltInput(CursesInput input, keys::KeyPress& key) {
  if (input.keyCode || input.value > 0x7F) return false;
  const std::uint8_t scan = keys::LetterScanCode(static_cast<char>(input.value));
  if (scan == 0) return false;
  key = {0, scan};
  return true;
}

}  // namespace vexa::platform
