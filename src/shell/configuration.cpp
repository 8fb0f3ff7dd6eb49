// The configuration: VEXA.CFG read at start-up and written on request, and the configuration
// screen of menu choice 9.
#include "shell/configuration.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/load.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/menu_choice.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "reports/print_device.h"
#include "settings/settings.h"
#include "shell/config_file.h"

namespace vexa::shell {

using settings::CatalogDrive;
using settings::config;
using settings::LastDriveLetter;
using settings::TakeDefaultSettings;

ConfigPlace ConfigFilePlace = ConfigPlace::StartupDirectory;

namespace {

constexpr std::string_view kConfigFileName = "VEXA.CFG";

constexpr std::size_t kMaxCatalogPath = 40;
constexpr std::size_t kMaxCatalogName = 12;

// The configuration screen's window, inside its frame at columns 7-73, rows 7-19.
constexpr int kScreenLeft = 8;
constexpr int kScreenTop = 8;
constexpr int kScreenRight = 72;
constexpr int kScreenBottom = 18;

void TakeCatalogDrive() {
  if (config.CatalogPath.size() >= 2 && config.CatalogPath[1] == ':') {
    CatalogDrive = console::UpperCase(config.CatalogPath.substr(0, 1))[0];
  }
}

// The lines of the open file, at most six, each cut to its length as it is read (the rest of a
// long line is skipped in one pass) and ended by CR LF, so that parsing them again drops just
// that CR (not one the line itself ends with); the code of the read that ended them early (0
// at the end of the file after six lines, or with fewer lines).
int ReadConfigLines(dos::TextFile& file, std::string& text) {
  for (int i = 0; i < kConfigFileLines; ++i) {
    std::string line;
    if (!dos::ReadLine(file, line, kConfigLineLengths[static_cast<std::size_t>(i)])) return dos::TakeIoResult();
    text += line;
    text += "\r\n";
  }
  return 0;
}

const std::string& SettingsDirectory() { return dos::CurrentHost().Options().configDirectory; }

// VEXA.CFG in the start-up directory, as a DOS path.
std::string StartupConfigName() {
  const std::string& directory = dos::StartupDirectory;
  if (directory.empty()) return std::string(kConfigFileName);
  return directory + (directory.back() == '\\' ? "" : "\\") + std::string(kConfigFileName);
}

// The start-up directory when it holds a VEXA.CFG (whatever kind of entry) or when there is no
// settings directory; otherwise the settings directory.
ConfigPlace ChooseConfigPlace() {
  if (SettingsDirectory().empty() || dos::TypeOf(StartupConfigName()) != dos::EntryType::Missing) {
    return ConfigPlace::StartupDirectory;
  }
  return ConfigPlace::SettingsDirectory;
}

// Names the file variable after VEXA.CFG in its place.
void AssignConfigFile(dos::TextFile& file) {
  if (ConfigFilePlace == ConfigPlace::SettingsDirectory) {
    dos::AssignHostText(file, dos::JoinHostPath(SettingsDirectory(), kConfigFileName));
  } else {
    dos::AssignText(file, StartupConfigName());
  }
}

// Settings from VEXA.CFG in its place; defaults when it is missing or a line cannot be read
// (the error has then been shown).
void ReadSettings() {
  ConfigFilePlace = ChooseConfigPlace();
  dos::TextFile file;
  AssignConfigFile(file);
  dos::ResetText(file);
  if (dos::TakeIoResult() != 0) {
    TakeDefaultSettings();
    return;
  }
  std::string text;
  const int readCode = ReadConfigLines(file, text);
  dos::CloseText(file);
  dos::TakeIoResult();
  const ConfigFileResult parsed = ParseConfigFile(text);
  if (parsed.ioCode != 0) {
    // A line the file did not give is reported with the code its read met.
    const bool lineMissing = parsed.ioCode == dos::kDiskReadError && readCode != 0;
    dos::SetIoResult(lineMissing ? readCode : parsed.ioCode);
    console::IoFailed();
    TakeDefaultSettings();
    return;
  }
  config = parsed.settings.config;
  console::ColourSetIndex = parsed.settings.colourSetIndex;
  if (parsed.settings.hasCatalogDrive) CatalogDrive = parsed.settings.catalogDrive;
}

// A position in the configuration screen's window.
struct Place {
  int column;
  int row;
};

struct Label {
  Place place;
  std::string_view text;
};

constexpr std::array<Label, 7> kLabels{{
    {{3, 2}, "1) Catalog Drive and Path: "},
    {{3, 4}, "2) Default Catalog Name: "},
    {{3, 6}, "3) Read Disks From Drive: "},
    {{3, 8}, "4) Auto Load (Y/S/B/N): "},
    {{3, 10}, "5) Print Device: "},
    {{44, 4}, "6) Color Set 1"},
    {{44, 10}, "9) Save Changes"},
}};

// Where each value is shown (and edited); the colour set's name covers the end of its label.
constexpr Place kPathPlace{30, 2};
constexpr Place kNamePlace{28, 4};
constexpr Place kReadDrivePlace{29, 6};
constexpr Place kAutoLoadPlace{27, 8};
constexpr Place kDevicePlace{20, 10};
constexpr Place kColourSetPlace{47, 4};

void WriteAt(Place place, std::string_view text) {
  crt::MoveCursor(place.column, place.row);
  crt::WriteText(text);
}

std::string DriveWithColon(char drive) { return std::string(1, drive) + ":"; }

std::string_view ColourSetName() {
  return console::kColourSetNames[static_cast<std::size_t>(console::ChosenColourSet() - 1)];
}

void ShowReadDrive() { WriteAt(kReadDrivePlace, DriveWithColon(config.ReadDrive)); }
void ShowAutoLoad() { WriteAt(kAutoLoadPlace, std::string(1, config.AutoLoad)); }
void ShowColourSet() { WriteAt(kColourSetPlace, ColourSetName()); }

// The print device shown on the screen; the stream is reopened on it every time.
void ShowPrintDevice() {
  WriteAt(kDevicePlace, std::string(reports::DeviceName()) + "    ");
  reports::ClosePrintDevice();
  reports::OpenPrintDevice();
}

void DrawConfigurationScreen() {
  console::OpenFrameInRole(7, 7, 73, 19, console::kDialogFrameRole,
                           "[Configure Vexa - Press Item number to Change - <ESC> to exit]");
  console::UseColourRole(console::kDialogTextRole);
  crt::ClearWindow();
  for (const Label& label : kLabels) WriteAt(label.place, label.text);
  console::UseColourRole(console::kDialogHighlightRole);
  WriteAt(kPathPlace, config.CatalogPath);
  WriteAt(kNamePlace, config.CatalogName);
  ShowReadDrive();
  ShowAutoLoad();
  ShowPrintDevice();
  ShowColourSet();
}

// The line editor on a value's place (it counts its row from the one above the field).
void EditAt(Place place, std::string& text, int maxLength) {
  std::uint8_t last = 0;
  console::EditLine(text, maxLength, place.column, place.row - 1, console::kEnterOnly, last);
}

void EditCatalogPath() {
  console::ShowCursor();
  EditAt(kPathPlace, config.CatalogPath, 20);
  config.CatalogPath = console::UpperCase(config.CatalogPath).substr(0, kMaxCatalogPath);
  WriteAt(kPathPlace, config.CatalogPath);
  crt::ClearToEndOfLine();
  TakeCatalogDrive();
  console::HideCursor();
}

void ShowExtensionError() {
  console::OpenErrorBox();
  crt::WriteText("Do Not put an Extension on the File Name!");
  crt::EndLine();
  crt::WriteText("Press any key to try again.");
  crt::EndLine();
  crt::ReadKey();
  console::RestoreScreen(console::ScreenBuffers[console::kErrorBoxBuffer]);
  crt::SetWindow(kScreenLeft, kScreenTop, kScreenRight, kScreenBottom);
  console::UseColourRole(console::kDialogHighlightRole);
}

void EditCatalogName() {
  console::ShowCursor();
  for (;;) {
    EditAt(kNamePlace, config.CatalogName, 8);
    config.CatalogName = console::UpperCase(config.CatalogName).substr(0, kMaxCatalogName);
    WriteAt(kNamePlace, console::PadRight(config.CatalogName, 12, ' '));
    if (config.CatalogName.find('.') == std::string::npos) break;
    ShowExtensionError();
  }
  console::HideCursor();
}

void NextReadDrive() {
  const char next = static_cast<char>(config.ReadDrive + 1);
  config.ReadDrive = (next > LastDriveLetter || next < 'A') ? 'A' : next;
  ShowReadDrive();
}

void NextAutoLoad() {
  switch (config.AutoLoad) {
    case 'Y': config.AutoLoad = 'S'; break;
    case 'S': config.AutoLoad = 'B'; break;
    case 'B': config.AutoLoad = 'N'; break;
    case 'N': config.AutoLoad = 'Y'; break;
    default: config.AutoLoad = 'N';
  }
  ShowAutoLoad();
}

void NextPrintDevice() {
  config.PrintDevice = config.PrintDevice >= static_cast<int>(reports::kDeviceNames.size()) ? 1 : config.PrintDevice + 1;
  ShowPrintDevice();
}

void NextColourSet() {
  console::ColourSetIndex = console::ChosenColourSet() >= console::kColourSetCount ? 1 : console::ChosenColourSet() + 1;
  ShowColourSet();
}

}  // namespace

void ResetConfigurationState() { ConfigFilePlace = ConfigPlace::StartupDirectory; }

void ReadConfiguration() {
  catalog::SortKind = catalog::SortOrder::kUnsorted;
  ReadSettings();
  dos::SelectDisk(dos::StartupDrive - 'A');
  LastDriveLetter = static_cast<char>('@' + dos::LogicalDriveCount());
  reports::OpenPrintDevice();
}

void ReadSettingsFile() { ReadSettings(); }

void LoadAtStartup() {
  catalog::AutoLoadCatalog();
  catalog::AutoLoadSortState();
  dos::ReturnToStartupDirectory();
}

void SaveConfiguration() {
  if (ConfigFilePlace == ConfigPlace::SettingsDirectory && !dos::MakeHostDirectories(SettingsDirectory())) {
    console::IoFailed();
    return;
  }
  dos::TextFile file;
  AssignConfigFile(file);
  dos::RewriteText(file);
  if (console::IoFailed()) return;
  dos::WriteLine(file, config.CatalogPath);
  dos::WriteLine(file, config.CatalogName);
  dos::WriteLine(file, std::string(1, config.ReadDrive));
  dos::WriteLine(file, std::string(1, config.AutoLoad));
  dos::WriteLine(file, std::to_string(config.PrintDevice));
  dos::WriteLine(file, std::to_string(console::ColourSetIndex));
  dos::CloseText(file);
  console::IoFailed();
}

void ConfigurationScreen() {
  console::ScreenSaved[2] = false;  // the reports menu is drawn afresh after this screen
  console::HideCursor();
  const console::KeySet allowed = console::KeyRange('0', '9').Add(keys::kEscape);
  bool redraw = true;
  for (;;) {
    if (redraw) DrawConfigurationScreen();
    redraw = false;
    std::uint8_t key = 0;
    std::uint8_t extended = 0;
    console::WaitKey(allowed, key, extended);
    console::UseColourRole(console::kDialogHighlightRole);
    if (console::IsLeaveChoice(key)) break;
    switch (key) {
      case '1': EditCatalogPath(); break;
      case '2': EditCatalogName(); break;
      case '3': NextReadDrive(); break;
      case '4': NextAutoLoad(); break;
      case '5': NextPrintDevice(); break;
      case '6': NextColourSet(); redraw = true; break;
      case '9':
        SaveConfiguration();
        // An error box hands the window back to the main work area: take ours again.
        crt::SetWindow(kScreenLeft, kScreenTop, kScreenRight, kScreenBottom);
        break;
      default: break;
    }
  }
  console::ShowCursor();
}

}  // namespace vexa::shell
