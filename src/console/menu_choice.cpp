// The option lines, the choice prompt and the choice key of the numbered menus, written and read
// through the text console.
#include "console/menu_choice.h"

#include "platform/console.h"
#include "platform/letter_case.h"

namespace vexa::console {

void WriteMenuLines(const MenuLines& lines) {
  for (std::string_view line : lines) {
    crt::WriteText(line);
    crt::EndLine();
  }
  crt::EndLine();
  crt::WriteText(kChoicePrompt);
}

std::uint8_t ReadChoice(std::string_view accepted, bool upperCase) {
  for (;;) {
    std::uint8_t key = crt::ReadKey();
    if (upperCase) key = platform::UpperCase(key);
    if (key != 0 && accepted.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

}  // namespace vexa::console
