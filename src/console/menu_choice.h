// The choice of the numbered menus (main menu, reports menu): their option lines and choice
// prompt, the key reading that takes only the menu's keys, and the keys that leave a menu.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"

namespace vexa::console {

// A numbered menu's option lines, written from row 2 of its window.
using MenuLines = std::array<std::string_view, 5>;

// The prompt under the option lines and an empty line, so on row 8 of the window; the reports
// menu reads its choice in the column just after it, the main menu one column further on.
inline constexpr std::string_view kChoicePrompt = "                    Your choice ";
inline constexpr int kChoiceRow = 8;
inline constexpr int kChoiceColumn = static_cast<int>(kChoicePrompt.size()) + 1;

// Writes the option lines from the cursor (column 1, row 2), each ended, then an empty line and
// the choice prompt without a line end.
void WriteMenuLines(const MenuLines& lines);

// Reads keys one character at a time (upper-cased first when asked) until one is in `accepted`;
// the rest are dropped silently. A key without a character gives 0, never accepted, and then
// its scan code, which is judged like a character.
std::uint8_t ReadChoice(std::string_view accepted, bool upperCase = false);

// "0" and ESC leave every numbered menu and the configuration screen.
constexpr bool IsLeaveChoice(std::uint8_t key) { return key == '0' || key == keys::kEscape; }

}  // namespace vexa::console
