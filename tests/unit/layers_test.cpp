// The layers of src/: every include of a project header points to the file's own folder or to a
// layer below it (the program file, above everything, excepted), so that the dependencies form
// no loop, and only platform/ includes the host's own headers (POSIX, the terminal library). The
// rule tables are the one place for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vexa {
namespace {

// The folders of src/ from the bottom up. A file may include headers of its own folder and of
// any folder of a lower layer; within a layer only the pairs of kSideways.
const std::map<std::string, int> kLayers = {
    {"platform", 0}, {"console", 1}, {"settings", 2}, {"catalog", 3},
    {"scan", 4},     {"browse", 4},  {"reports", 4},  {"shell", 5}, {"cli", 5},
};
// The program itself stands above both top layers: it runs a subcommand or the shell.
const std::string kProgramFile = "shell/main.cpp";
// Within the middle layer: the browser uses the walk's results, the reports run the browser.
const std::set<std::pair<std::string, std::string>> kSideways = {
    {"browse", "scan"},
    {"reports", "browse"},
};

std::optional<int> LayerOf(const std::string& folder) {
  const auto found = kLayers.find(folder);
  if (found == kLayers.end()) return std::nullopt;
  return found->second;
}

// Why a file in `folder` may not include "`header`" (a path below src/); empty when it may.
// The program file may include any layer.
std::string LayerFault(const std::string& folder, const std::string& header, const std::string& file = "") {
  if (file == kProgramFile) return "";
  const std::size_t slash = header.find('/');
  if (slash == std::string::npos) return "a project header is named with its folder (\"console/text.h\")";
  const std::string target = header.substr(0, slash);
  const std::optional<int> from = LayerOf(folder);
  const std::optional<int> to = LayerOf(target);
  if (!from) return "folder " + folder + " has no layer in the table of tests/unit/layers_test.cpp";
  if (!to) return "folder " + target + " has no layer in the table of tests/unit/layers_test.cpp";
  if (target == folder || *to < *from) return "";
  if (*to == *from && kSideways.count({folder, target}) > 0) return "";
  return folder + " (layer " + std::to_string(*from) + ") may not include " + target + " (layer " +
         std::to_string(*to) + (*to == *from ? ", beside it" : ", above it") + ")";
}

TEST(Layers, IncludeRules) {
  struct Case {
    std::string folder;
    std::string header;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"catalog", "catalog/store.h", true},        {"catalog", "settings/settings.h", true},
      {"catalog", "console/text.h", true},         {"catalog", "platform/dos.h", true},
      {"shell", "reports/print_device.h", true},   {"shell", "platform/keys.h", true},
      {"browse", "scan/directory_walk.h", true},   {"reports", "browse/browser.h", true},
      {"settings", "console/colours.h", true},     {"platform", "platform/dos_host.h", true},
      {"catalog", "shell/settings.h", false},      {"reports", "shell/main_menu.h", false},
      {"scan", "shell/configuration.h", false},    {"console", "settings/settings.h", false},
      {"platform", "console/frames.h", false},     {"settings", "catalog/store.h", false},
      {"scan", "browse/browser.h", false},         {"browse", "reports/report_lines.h", false},
      {"scan", "reports/report_lines.h", false},   {"catalog", "scan/catalog_volume.h", false},
      {"tools", "platform/dos.h", false},          {"console", "widgets/list.h", false},
      {"console", "text.h", false},
      {"cli", "shell/configuration.h", false},     {"shell", "cli/command_line.h", false},
      {"cli", "scan/catalog_volume.h", true},      {"cli", "catalog/save.h", true},
  };
  for (const Case& c : cases) {
    const std::string fault = LayerFault(c.folder, c.header);
    EXPECT_EQ(fault.empty(), c.allowed) << c.folder << " including " << c.header << ": " << fault;
  }
  EXPECT_EQ(LayerFault("shell", "cli/command_line.h", kProgramFile), "") << "the program runs the subcommands";
}

// Only platform/ speaks to the host: a system header of POSIX or of the terminal library
// elsewhere means host calls outside the DOS layer and the terminal seam.
std::string HostHeaderFault(const std::string& folder, const std::string& header) {
  static const std::regex host(R"re(unistd\.h|fcntl\.h|dirent\.h|poll\.h|termios\.h|sys/.*|n?curses.*|term\.h)re");
  if (folder == "platform" || !std::regex_match(header, host)) return "";
  return "only platform/ may use the host's own interfaces";
}

TEST(Layers, HostHeadersOnlyInPlatform) {
  struct Case {
    std::string folder;
    std::string header;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"platform", "unistd.h", true},  {"platform", "ncursesw/curses.h", true}, {"catalog", "string", true},
      {"shell", "cstdio", true},       {"catalog", "unistd.h", false},          {"scan", "sys/stat.h", false},
      {"catalog", "fcntl.h", false},   {"browse", "curses.h", false},           {"shell", "dirent.h", false},
  };
  for (const Case& c : cases) {
    const std::string fault = HostHeaderFault(c.folder, c.header);
    EXPECT_EQ(fault.empty(), c.allowed) << c.folder << " including <" << c.header << ">: " << fault;
  }
}

// An include that breaks the rules: where it stands and why.
struct Offence {
  std::string where;
  std::string header;
  std::string why;
};

// Every include "x/y.h" of every source file below `source`; counts the files read per folder.
std::vector<Offence> CheckTree(const std::filesystem::path& source, std::map<std::string, int>& filesRead) {
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  const std::regex system(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  std::vector<Offence> offences;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::filesystem::path relative = entry.path().lexically_relative(source);
    const std::string folder = relative.begin()->string();
    ++filesRead[folder];
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (std::regex_search(line, match, system)) {
        const std::string fault = HostHeaderFault(folder, match[1]);
        if (!fault.empty()) offences.push_back({"src/" + relative.generic_string() + ":" + std::to_string(number), "<" + match[1].str() + ">", fault});
        continue;
      }
      if (!std::regex_search(line, match, include)) continue;
      const std::string fault = LayerFault(folder, match[1], relative.generic_string());
      if (!fault.empty()) offences.push_back({"src/" + relative.generic_string() + ":" + std::to_string(number), "\"" + match[1].str() + "\"", fault});
    }
  }
  std::sort(offences.begin(), offences.end(), [](const Offence& a, const Offence& b) { return a.where < b.where; });
  return offences;
}

TEST(Layers, NoSourceIncludesAHeaderOfAHigherLayer) {
  const std::filesystem::path source = VEXA_SOURCE_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(source)) << source;
  std::map<std::string, int> filesRead;
  const std::vector<Offence> offences = CheckTree(source, filesRead);
  // A tree read from the wrong place would pass for want of files.
  for (const auto& [folder, layer] : kLayers) EXPECT_GT(filesRead[folder], 0) << "no file read in src/" << folder;
  for (const auto& [folder, count] : filesRead) EXPECT_TRUE(LayerOf(folder)) << "src/" << folder << " has no layer";
  for (const Offence& o : offences) ADD_FAILURE() << o.where << ": #include " << o.header << ": " << o.why;
  EXPECT_TRUE(offences.empty()) << offences.size() << " include(s) break the layers";
}

}  // namespace
}  // namespace vexa
