// The program's settings and their defaults.
#include "settings/settings.h"

#include "console/colours.h"

namespace vexa::settings {

Config config;
char CatalogDrive = '\0';
char LastDriveLetter = 'Z';

void ResetSettingsState() {
  config = Config{};
  CatalogDrive = '\0';
  LastDriveLetter = 'Z';
}

void TakeDefaultSettings() {
  config = Config{};
  CatalogDrive = 'C';
  console::ColourSetIndex = 3;
}

}  // namespace vexa::settings
