// Where VEXA.CFG is read from at start-up and written to by item 9: the start-up directory when
// it holds one, else the settings directory of XDG_CONFIG_HOME or HOME, made when missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "reports/print_device.h"
#include "settings/settings.h"
#include "shell/configuration.h"
#include "shell/exit.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStartupFile = "C:\\START\r\nSTART\r\nB\r\nN\r\n2\r\n3\r\n";
constexpr const char* kSettingsFile = "C:\\XDG\r\nXDG\r\nB\r\nN\r\n2\r\n3\r\n";

bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class ConfigurationPlace : public support::ShellTest {
 protected:
  void TearDown() override {
    reports::ClosePrintDevice();
    support::ShellTest::TearDown();
  }
  // A host over the temporary root (drive C, the start-up directory) whose settings directory is
  // the one the environment names.
  void MakeHostWith(const std::string& configDirectory) {
    host.reset();
    dos::HostOptions options;
    options.driveMap = "C=" + root + "/c";
    options.home = root + "/home";
    options.cwd = root + "/c";
    options.fixedDate = dos::DosDate{1988, 7, 10, 0};
    options.lptTargets = {root + "/LPT1.OUT", root + "/LPT2.OUT", root + "/LPT3.OUT"};
    options.configDirectory = configDirectory;
    host = std::make_unique<dos::ScopedHost>(options);
  }
  // Start-up as the program does it (no error box expected).
  void Start() {
    shell::StartProgram();
    platform::ScriptedTerminal startup;
    crt::AttachTerminal(&startup);
    shell::ReadConfiguration();
    crt::AttachTerminal(&term);
  }
  // Start-up, then choice 9 with item 4 (N becomes Y) and item 9.
  void StartAndSave() {
    Start();
    term.Type("49{Esc}");
    shell::ConfigurationScreen();
    EXPECT_TRUE(term.ScriptDone()) << term.Dump();
  }
};

TEST_F(ConfigurationPlace, ReadFromTheStartupDirectoryOrTheSettingsDirectoryAndWrittenBackThere) {
  enum class Place { Startup, Settings };
  struct Case {
    const char* name;
    bool startupHasOne;
    const char* xdgConfigHome;  // nullptr: unset; relative to the root when not absolute-looking
    bool homeSet;
    bool settingsHasOne;
    bool settingsDirectoryExists;
    std::string readName;  // the catalogue name the start-up took
    Place written;
  };
  const Case cases[] = {
      {"start-up has one, XDG_CONFIG_HOME set and holding one", true, "xdg", true, true, true, "START", Place::Startup},
      {"start-up has one, XDG_CONFIG_HOME unset, ~/.config has none", true, nullptr, true, false, false, "START",
       Place::Startup},
      {"start-up has none, XDG_CONFIG_HOME set and holding one", false, "xdg", true, true, true, "XDG",
       Place::Settings},
      {"start-up has none, XDG_CONFIG_HOME unset, ~/.config holding one", false, nullptr, true, true, true, "XDG",
       Place::Settings},
      {"neither has one, the settings directory there", false, "xdg", true, false, true, "CAT", Place::Settings},
      {"neither has one, the directory missing: made on save", false, "xdg/deeper", true, false, false, "CAT",
       Place::Settings},
      {"neither has one, ~/.config missing: made on save", false, nullptr, true, false, false, "CAT", Place::Settings},
      {"XDG_CONFIG_HOME relative (ignored), ~/.config used", false, "relative", true, true, true, "XDG",
       Place::Settings},
      {"no settings directory at all (no HOME, no XDG_CONFIG_HOME)", false, nullptr, false, false, false, "CAT",
       Place::Startup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root + "/c");
    fs::remove_all(root + "/home");
    fs::remove_all(root + "/xdg");
    fs::create_directories(root + "/c");
    fs::create_directories(root + "/home");
    std::string xdg;
    if (c.xdgConfigHome != nullptr) {
      xdg = std::string(c.xdgConfigHome) == "relative" ? "relative/xdg" : root + "/" + c.xdgConfigHome;
    }
    const std::string home = root + "/home";
    const std::string directory =
        dos::ConfigDirectoryFrom(c.xdgConfigHome != nullptr ? xdg.c_str() : nullptr, c.homeSet ? home.c_str() : nullptr);
    MakeHostWith(directory);
    const fs::path startupFile = fs::path(root) / "c" / "VEXA.CFG";
    const fs::path settingsFile = fs::path(directory) / "VEXA.CFG";
    if (c.startupHasOne) Put(startupFile, kStartupFile);
    if (c.settingsDirectoryExists) fs::create_directories(directory);
    if (c.settingsHasOne) Put(settingsFile, kSettingsFile);

    StartAndSave();

    EXPECT_EQ(settings::config.CatalogName, c.readName);
    const std::string path = c.readName == "CAT" ? "C:\\CATALOG" : "C:\\" + c.readName;
    const std::string expected = path + "\r\n" + c.readName + "\r\nB\r\nY\r\n2\r\n3\r\n";
    if (c.written == Place::Startup) {
      EXPECT_EQ(Contents(startupFile), expected);
      if (!directory.empty()) {
        EXPECT_EQ(c.settingsHasOne ? Contents(settingsFile) : "", c.settingsHasOne ? kSettingsFile : "");
        EXPECT_EQ(Exists(directory), c.settingsDirectoryExists) << "the settings directory is made only to be written";
      }
    } else {
      EXPECT_EQ(Contents(settingsFile), expected);
      EXPECT_FALSE(Exists(startupFile)) << "nothing is written in the start-up directory";
      struct stat info {};
      ASSERT_EQ(stat(directory.c_str(), &info), 0);
      if (!c.settingsDirectoryExists) {
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "a new settings directory is private";
      }
    }
    EXPECT_EQ(c.xdgConfigHome != nullptr && std::string(c.xdgConfigHome) != "relative",
              directory.rfind(root + "/xdg", 0) == 0)
        << directory;
  }
}

// The file goes back to the start-up directory even when another directory is current then
// (after the label dialog the read drive's directory is), not into that directory.
TEST_F(ConfigurationPlace, WrittenToTheStartupDirectoryWhateverDirectoryIsCurrent) {
  fs::create_directories(root + "/c/other");
  MakeHostWith(root + "/home/.config/vexa");
  Put(fs::path(root) / "c" / "VEXA.CFG", kStartupFile);
  Start();
  ASSERT_TRUE(dos::ChangeDirectory("C:\\OTHER"));
  term.Type("49{Esc}");
  shell::ConfigurationScreen();
  EXPECT_EQ(Contents(fs::path(root) / "c" / "VEXA.CFG"), "C:\\START\r\nSTART\r\nB\r\nY\r\n2\r\n3\r\n");
  EXPECT_FALSE(Exists(fs::path(root) / "c" / "other" / "VEXA.CFG"));
}

// A settings directory that cannot be made (a file stands in its way) is an error shown over the
// screen; nothing is written anywhere and the settings in memory stay.
TEST_F(ConfigurationPlace, ASettingsDirectoryThatCannotBeMadeIsAnErrorShown) {
  Put(fs::path(root) / "home" / ".config", "a file, not a directory");
  fs::create_directories(root + "/c");
  MakeHostWith(root + "/home/.config/vexa");
  Start();
  term.Type("49");
  EXPECT_THROW(shell::ConfigurationScreen(), platform::ScriptExhausted);
  EXPECT_EQ(term.Row(13).substr(26, 6), "\xD5" "ERROR") << term.Dump();
  EXPECT_NE(term.Row(14).find("Path Not Found"), std::string::npos) << term.Dump();
  EXPECT_EQ(settings::config.AutoLoad, 'Y');
  EXPECT_FALSE(Exists(fs::path(root) / "c" / "VEXA.CFG"));
  EXPECT_EQ(Contents(fs::path(root) / "home" / ".config"), "a file, not a directory");
}

}  // namespace
}  // namespace vexa
