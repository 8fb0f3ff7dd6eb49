// Key codes of the PC keyboard as the program sees them: a character, or 0 and a scan code.
// Every other file names keys through these constants; terminals translate into them.
#pragma once

#include <cstdint>

#include "platform/letter_case.h"

namespace vexa::keys {

// A key as the keyboard service delivers it: the character (0 for a key without one) and
// the scan code (the key's position on the keyboard; the only code of a key without a character).
struct KeyPress {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Characters.
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kCtrlY = 0x19;
constexpr std::uint8_t kEscape = 0x1B;
// Stands for "any key without a character" in a key set, and is how such a key is reported.
constexpr std::uint8_t kNoChar = 0xFF;

// Scan codes of keys without a character.
constexpr std::uint8_t kF1 = 0x3B;
constexpr std::uint8_t kF2 = 0x3C;
constexpr std::uint8_t kF3 = 0x3D;
constexpr std::uint8_t kF4 = 0x3E;
constexpr std::uint8_t kF5 = 0x3F;
constexpr std::uint8_t kF6 = 0x40;
constexpr std::uint8_t kF7 = 0x41;
constexpr std::uint8_t kF8 = 0x42;
constexpr std::uint8_t kF9 = 0x43;
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPgUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPgDn = 0x51;
constexpr std::uint8_t kIns = 0x52;
constexpr std::uint8_t kDel = 0x53;

// Scan codes of the character keys the terminals report with their characters.
constexpr std::uint8_t kScanEscape = 0x01;
constexpr std::uint8_t kScanBackspace = 0x0E;
constexpr std::uint8_t kScanTab = 0x0F;
constexpr std::uint8_t kScanEnter = 0x1C;
constexpr std::uint8_t kScanSpace = 0x39;

// Scan code of the letter key A..Z (upper or lower case); 0 for anything else.
// Alt+letter arrives as character 0 with this scan code.
constexpr std::uint8_t LetterScanCode(char letter) {
  constexpr std::uint8_t table[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  const char upper = platform::UpperCase(letter);
  if (upper >= 'A' && upper <= 'Z') return table[upper - 'A'];
  return 0;
}

// Scan code of a digit key 0..9 on the main keyboard (1 is 02h ... 9 is 0Ah, 0 is 0Bh).
constexpr std::uint8_t DigitScanCode(char digit) {
  if (digit == '0') return 0x0B;
  if (digit >= '1' && digit <= '9') return static_cast<std::uint8_t>(0x02 + (digit - '1'));
  return 0;
}

}  // namespace vexa::keys
