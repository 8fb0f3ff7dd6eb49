// Whole-program screen fixture: temporary drive C, fresh host, catalogue, settings and the
// browse and scan state.
#include "support/shell_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "browse/entry_actions.h"
#include "browse/patterns.h"
#include "browse/sort.h"
#include "catalog/store.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "settings/settings.h"
#include "shell/configuration.h"

namespace vexa::support {

// Gives each whole-program test its own temporary directory as drive C, with the state shared
// across modules reset first. SetUp builds the host last, once root is known and the resets are
// done. A test may call MakeHost again with another drive map, while home, start-up directory and
// device outputs stay under root. WriteFile and ReadFile work on the same directory from the host
// side.
void ShellTest::SetUp() {
  ScreenTest::SetUp();
  std::string pattern = (std::filesystem::temp_directory_path() / "vexa-shell-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards. A failure
  // leaves SetUp here, before root is set or a host made.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root = pattern;
  catalog::UseLimits(catalog::LimitsProfile::kClassic);
  catalog::ResetCatalogState();
  settings::ResetSettingsState();
  browse::ResetSearchState();
  browse::ResetSelectionState();
  browse::ResetSortState();
  scan::ResetWalkState();
  scan::ResetScanState();
  shell::ResetConfigurationState();
  MakeHost();
}

void ShellTest::TearDown() {
  // The host goes before the directory its drive maps to is deleted.
  host.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  ScreenTest::TearDown();
}

void ShellTest::MakeHost(std::string driveMap) {
  host.reset();
  dos::HostOptions options;
  options.driveMap = driveMap.empty() ? "C=" + root : driveMap;
  options.home = root;
  options.cwd = root;
  options.fixedDate = dos::DosDate{1988, 7, 10, 0};
  // Printer and serial output lands in files under root, so ReadFile("LPT1.OUT") can fetch it and
  // TearDown removes it.
  options.lptTargets = {root + "/LPT1.OUT", root + "/LPT2.OUT", root + "/LPT3.OUT"};
  options.comTargets = {root + "/COM1.OUT", root + "/COM2.OUT"};
  host = std::make_unique<dos::ScopedHost>(options);
}

void ShellTest::WriteFile(std::string_view relativePath, std::string_view bytes) const {
  const std::filesystem::path path = std::filesystem::path(root) / relativePath;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ShellTest::ReadFile(std::string_view relativePath) const {
  std::ifstream in(std::filesystem::path(root) / relativePath, std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vexa::support
