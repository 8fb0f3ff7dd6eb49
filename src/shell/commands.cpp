// The main menu's dispatch table: which command each choice key starts.
#include "shell/commands.h"

#include <array>

#include "browse/sort.h"
#include "catalog/store.h"
#include "shell/configuration.h"

namespace vexa::shell {
namespace {

using Command = void (*)();

// Indexed by choice '0'..'9'. Choices without a command in this build return at once.
constexpr std::array<Command, 10> kCommands{
    nullptr,             // 0: exit, handled by the menu
    nullptr,             // 1: load a catalogue
    nullptr,             // 2: catalogue a volume
    browse::SortCatalog, // 3: sort
    nullptr,             // 4: save
    nullptr,             // 5: volume label
    nullptr,             // 6: browse, edit comments
    nullptr,             // 7: browse volumes, delete
    nullptr,             // 8: reports
    ConfigurationScreen, // 9: configuration
};

}  // namespace

void RunMenuCommand(std::uint8_t choice) {
  if (choice < '0' || choice > '9') return;
  const Command command = kCommands[choice - '0'];
  if (command != nullptr) command();
}

bool SaveBeforeExit() {
  // Without a save command nothing can be written: only an empty catalogue is safe.
  return catalog::SlotCount == 0;
}

}  // namespace vexa::shell
