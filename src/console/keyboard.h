// Key sets, the key wait behind every single-key prompt, the warning tone, the cursor shape,
// and the two drive operations the program's screens use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"

namespace vexa::console {

// A set of the 256 key characters, one bit each. Character 255 (keys::kNoChar) stands for
// every key without a character: cursor and function keys.
struct KeySet {
  std::array<std::uint64_t, 4> words{};

  constexpr bool Contains(std::uint8_t ch) const { return (words[ch >> 6] >> (ch & 63)) & 1U; }
  constexpr KeySet& Add(std::uint8_t ch) {
    words[ch >> 6] |= std::uint64_t{1} << (ch & 63);
    return *this;
  }
  // Adds first..last inclusive; nothing when last < first.
  constexpr KeySet& AddRange(std::uint8_t first, std::uint8_t last) {
    for (int ch = first; ch <= last; ++ch) Add(static_cast<std::uint8_t>(ch));
    return *this;
  }
  // Adds every byte of the text.
  constexpr KeySet& AddAll(std::string_view chars) {
    for (char ch : chars) Add(static_cast<std::uint8_t>(ch));
    return *this;
  }
  friend constexpr KeySet operator|(KeySet a, const KeySet& b) {
    for (std::size_t i = 0; i < a.words.size(); ++i) a.words[i] |= b.words[i];
    return a;
  }
  friend constexpr bool operator==(const KeySet&, const KeySet&) = default;
};

// The set of the bytes of the text, e.g. KeysOf("YNyn").
constexpr KeySet KeysOf(std::string_view chars) { return KeySet{}.AddAll(chars); }
// The set first..last inclusive.
constexpr KeySet KeyRange(std::uint8_t first, std::uint8_t last) { return KeySet{}.AddRange(first, last); }
// Every key, those without a character included.
constexpr KeySet kAnyKey = KeyRange(0x00, 0xFF);
// Enter alone: the terminators of the fields that only Enter ends.
constexpr KeySet kEnterOnly = KeySet{}.Add(keys::kEnter);

// Waits for a key in the allowed set and gives it in key. A key without a character is
// reported as 255 with its scan code in extended; for every other key extended is 0. Keys
// outside the set are read and dropped.
void WaitKey(const KeySet& allowed, std::uint8_t& key, std::uint8_t& extended);

// The warning tone: 1000 Hz for 100 ms.
void Beep();

// Hides the cursor, or shows the normal underline cursor (lines 12-13 on the monochrome
// video mode 7, lines 6-7 otherwise).
void HideCursor();
void ShowCursor();

// Makes the drive (letter A..Z; a lower-case letter is taken as upper case) the current
// drive. An unmapped drive is selected all the same, so nothing goes on silently on another
// drive, and leaves code 15 pending; any other character changes nothing and leaves 15.
void SelectDrive(char letter);
// The current drive, 0 for A.
int CurrentDrive();

}  // namespace vexa::console
