// The program's settings: the configuration record with its defaults and the values derived
// from it (catalogue drive, last drive letter). Below the catalogue, the scan and the reports,
// which read them; the shell reads and writes VEXA.CFG and changes them on its screen.
#pragma once

#include <string>

namespace vexa::settings {

// The six settings. Program-wide; changed in memory by the configuration screen and by the
// name prompt of Load (CatalogName). The colour set lives with the colour table
// (console::ColourSetIndex) so that every screen reads it from one place.
struct Config {
  std::string CatalogPath = "C:\\CATALOG";  // drive and directory of the catalogue files, <= 40
  std::string CatalogName = "CAT";          // base name of the default catalogue, <= 12
  char ReadDrive = 'B';                     // drive volumes are read from
  char AutoLoad = 'N';                      // Y, S, B or N
  int PrintDevice = 2;                      // 1..6, index into DeviceNames
};

extern Config config;
// Upper-case first character of CatalogPath when its second is ':'; character 0 (shown as a
// blank) until the configuration is read. Set by ReadConfiguration and by item 1 of the
// configuration screen.
extern char CatalogDrive;
// The letter of the last drive the drive map knows ('@' + number of logical drives).
extern char LastDriveLetter;

// Puts every setting to its default, CatalogDrive included.
void TakeDefaultSettings();

// The settings as a run holds them before the configuration is read (for tests and a fresh
// start): config the defaults, CatalogDrive '\0', LastDriveLetter 'Z'. The colour set is the
// console's (console::ResetColourState).
void ResetSettingsState();

}  // namespace vexa::settings
