// The main menu's dispatch table: which command each choice key starts.
#include "shell/commands.h"

#include <array>

#include "browse/browser.h"
#include "browse/sort.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "platform/termination.h"
#include "reports/reports_menu.h"
#include "scan/catalog_volume.h"
#include "scan/volume_labels.h"
#include "shell/configuration.h"

namespace vexa::shell {
namespace {

using Command = void (*)();

void LoadWithNamePrompt() { catalog::LoadCatalog(true); }
// A save with the ending signals held: it completes (or fails whole) before the program ends.
bool SaveWithSignalsHeld() {
  const platform::HoldSignals hold;
  return catalog::SaveCatalog();
}

void SaveFromMenu() { SaveWithSignalsHeld(); }
void EditComments() { browse::BrowseCatalog(browse::BrowseMode::kEditComments); }
void ShowDeleteVolumes() { browse::BrowseCatalog(browse::BrowseMode::kVolumeList); }
void NameVolumeFromMenu() {
  bool named = false;
  scan::NameVolume(false, named);
}

// Indexed by choice '0'..'9'. Choices without a command in this build return at once.
constexpr std::array<Command, 10> kCommands{
    nullptr,             // 0: exit, handled by the menu
    LoadWithNamePrompt,  // 1: load a catalogue
    scan::CatalogVolume, // 2: catalogue a volume
    browse::SortCatalog, // 3: sort
    SaveFromMenu,        // 4: save
    NameVolumeFromMenu,  // 5: volume label
    EditComments,        // 6: browse, edit comments
    ShowDeleteVolumes,   // 7: browse volumes, delete
    reports::ReportsMenu, // 8: reports
    ConfigurationScreen, // 9: configuration
};

}  // namespace

void RunMenuCommand(std::uint8_t choice) {
  if (choice < '0' || choice > '9') return;
  const Command command = kCommands[choice - '0'];
  if (command != nullptr) command();
}

bool SaveBeforeExit() { return SaveWithSignalsHeld(); }

}  // namespace vexa::shell
