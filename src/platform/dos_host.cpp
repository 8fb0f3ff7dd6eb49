// The host object: its construction from options (drive map, start-up drive and directory),
// the pending I/O result, and the program-wide host with its installation.
#include "platform/dos_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/dos_errors.h"
#include "platform/dos_mounts.h"
#include "platform/letter_case.h"

namespace vexa::dos {

namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string RealPathOr(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

bool IsAtOrBelow(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// One "LETTER=PATH" entry into the map; malformed entries change nothing.
void TakeDriveEntry(std::string_view entry, std::string_view home, std::string_view cwd, DriveMap& map) {
  const std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view letterText = Trim(entry.substr(0, equals));
  std::string path(Trim(entry.substr(equals + 1)));
  if (letterText.size() != 1 || path.empty()) return;
  const char letter = platform::UpperCase(letterText[0]);
  if (letter < 'A' || letter > 'Z') return;
  DriveMapping mapping;
  mapping.mapped = true;
  if (path.size() == 6 && (path == "@media" || path == "@MEDIA")) {
    mapping.media = true;
  } else {
    if (path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
      if (home.empty()) return;
      path = std::string(home) + path.substr(1);
    } else if (path[0] != '/') {
      path = JoinHostPath(cwd.empty() ? "/" : cwd, path);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    mapping.root = path;
  }
  map[static_cast<std::size_t>(letter - 'A')] = mapping;
}

bool AnyMapped(const DriveMap& map) {
  for (const DriveMapping& mapping : map) {
    if (mapping.mapped) return true;
  }
  return false;
}

// The order in which letters are tried for a start-up directory when Z is taken.
constexpr int kFreeLetterOrder[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 0,  1};

// The first unmapped letter in that order, or -1 when all are mapped.
int FirstFreeLetter(const DriveMap& map) {
  for (int drive : kFreeLetterOrder) {
    if (!map[static_cast<std::size_t>(drive)].mapped) return drive;
  }
  return -1;
}

std::unique_ptr<Host>& InstalledHost() {
  static std::unique_ptr<Host> host = std::make_unique<Host>();
  return host;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string JoinHostPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

DriveMap ParseDriveMap(std::string_view text, std::string_view home, std::string_view cwd) {
  DriveMap map{};
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    TakeDriveEntry(text.substr(start, end - start), home, cwd, map);
    start = end + 1;
  }
  return map;
}

DriveMap DefaultDriveMap(const HostOptions& options) {
  DriveMap map{};
  if (!options.cdromPath.empty() && IsDirectory(options.cdromPath)) map[0] = {true, false, options.cdromPath};
  map[1] = {true, true, {}};
  if (!options.home.empty()) map[2] = {true, false, options.home};
  map[3] = {true, false, "/"};
  return map;
}

Host::Host() = default;

Host::Host(HostOptions options) : options_(std::move(options)) {
  if (options_.mediaDirs.empty()) {
    if (!options_.user.empty()) {
      options_.mediaDirs.push_back("/media/" + options_.user);
      options_.mediaDirs.push_back("/run/media/" + options_.user);
    }
    options_.mediaDirs.push_back("/media");
  }
  if (options_.driveMap) drives_ = ParseDriveMap(*options_.driveMap, options_.home, options_.cwd);
  // A map that names no usable drive would leave the program without any disk at all.
  if (!AnyMapped(drives_)) drives_ = DefaultDriveMap(options_);
  TakeStartupPosition(options_.cwd);
}

// The drive with the longest root holding `cwd` becomes current, in the directory of `cwd`.
void Host::TakeStartupPosition(const std::string& cwd) {
  const std::string start = cwd.empty() ? "/" : cwd;
  const std::string real = RealPathOr(start);
  int best = -1;
  std::string bestRoot;
  std::string bestRealRoot;
  for (int drive = 0; drive < kDriveLetters; ++drive) {
    int code = 0;
    const std::string root = DriveRoot(drive, code);
    if (code != 0) continue;
    // A root that is the start-up directory itself (C=$HOME started at home) is resolved once.
    const std::string realRoot = root == start ? real : RealPathOr(root);
    if (IsAtOrBelow(real, realRoot) && (best < 0 || realRoot.size() > bestRealRoot.size())) {
      best = drive;
      bestRoot = root;
      bestRealRoot = realRoot;
    }
  }
  if (best < 0) {
    currentDrive_ = MapStartupDirectory(real);
    return;
  }
  currentDrive_ = best;
  const std::size_t skip = bestRealRoot == "/" ? 1 : bestRealRoot.size() + 1;
  currentDirectories_[static_cast<std::size_t>(best)] =
      ShortNamesAlong(bestRoot, real.size() > skip ? real.substr(skip) : std::string());
}

// A start-up directory under no root becomes the root of the first free letter after the
// mapped ones (with Z taken, the first free one from C on), so files the program writes to
// its start-up directory land where it was started. Gives that drive.
int Host::MapStartupDirectory(const std::string& directory) {
  int drive = DriveCount();
  if (drive >= kDriveLetters) drive = FirstFreeLetter(drives_);
  if (drive < 0) return FirstReadyDrive();  // all 26 letters are mapped
  drives_[static_cast<std::size_t>(drive)] = {true, false, directory};
  return drive;
}

// With every letter mapped and none over the start-up directory: the first fixed drive that is
// ready, else drive A.
int Host::FirstReadyDrive() {
  for (int drive : kFreeLetterOrder) {
    int code = 0;
    if (!drives_[static_cast<std::size_t>(drive)].media && (DriveRoot(drive, code), code == 0)) return drive;
  }
  return 0;
}

// The short names of the host directories along `relative` ("a/b/c") below `root`. The walk
// stops at a directory it cannot list or find, which leaves the deepest one it reached.
std::vector<std::string> Host::ShortNamesAlong(const std::string& root, const std::string& relative) {
  std::vector<std::string> components;
  std::string directory = root;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(start, end - start);
    start = end + 1;
    int code = 0;
    const std::shared_ptr<const Listing> listing = ListDirectory(directory, code);
    if (listing == nullptr) break;
    const ListedName* found = nullptr;
    for (const ListedName& entry : listing->names) {
      if (entry.hostName == name) found = &entry;
    }
    if (found == nullptr) break;
    components.push_back(found->dosName.str());
    directory = JoinHostPath(directory, name);
  }
  return components;
}

void Host::SetResult(int code) {
  if (pending_ == 0) pending_ = code;
}

int Host::TakeResult() {
  const int code = pending_;
  pending_ = 0;
  return code;
}

int Host::DriveCount() const {
  for (int drive = kDriveLetters - 1; drive >= 0; --drive) {
    if (drives_[static_cast<std::size_t>(drive)].mapped) return drive + 1;
  }
  return 0;
}

bool Host::SetCurrentDrive(int drive) {
  if (drive < 0 || drive >= kDriveLetters) return false;
  currentDrive_ = drive;
  return true;
}

std::string Host::DriveRoot(int drive, int& code, bool looked) {
  code = 0;
  if (drive < 0 || drive >= kDriveLetters || !drives_[static_cast<std::size_t>(drive)].mapped) {
    code = kInvalidDrive;
    return {};
  }
  const auto index = static_cast<std::size_t>(drive);
  std::string root = drives_[index].root;
  if (drives_[index].media) {
    root = NewestMediaMount(ReadMountInfo(options_.mountInfoPath), options_.mediaDirs);
    if (root != mediaRoots_[index]) {
      mediaRoots_[index] = root;
      currentDirectories_[index].clear();
    }
  }
  if (root.empty() || (looked && !IsDirectory(root))) {
    code = kDriveNotReady;
    return {};
  }
  return root;
}

const std::vector<std::string>& Host::CurrentComponents(int drive) const {
  static const std::vector<std::string> kNone;
  if (drive < 0 || drive >= kDriveLetters) return kNone;
  return currentDirectories_[static_cast<std::size_t>(drive)];
}

void Host::SetCurrentComponents(int drive, std::vector<std::string> components) {
  if (drive >= 0 && drive < kDriveLetters) currentDirectories_[static_cast<std::size_t>(drive)] = std::move(components);
}

Host& CurrentHost() { return *InstalledHost(); }

void InstallHost(Host host) { InstalledHost() = std::make_unique<Host>(std::move(host)); }

std::unique_ptr<Host> ExchangeHost(std::unique_ptr<Host> host) {
  if (!host) host = std::make_unique<Host>();
  InstalledHost().swap(host);
  return host;
}

ScopedHost::ScopedHost(HostOptions options)
    : previous_(ExchangeHost(std::make_unique<Host>(std::move(options)))) {}

ScopedHost::~ScopedHost() { ExchangeHost(std::move(previous_)); }

std::string ConfigDirectoryFrom(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return JoinHostPath(xdgConfigHome, "vexa");
  if (home != nullptr && home[0] != '\0') return JoinHostPath(JoinHostPath(home, ".config"), "vexa");
  return {};
}

HostOptions OptionsFromEnvironment() {
  HostOptions options;
  if (const char* drives = std::getenv("VEXA_DRIVES"); drives != nullptr) options.driveMap = drives;
  options.home = EnvironmentValue("HOME");
  options.user = EnvironmentValue("USER");
  char buffer[PATH_MAX];
  options.cwd = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
  options.lptTargets = {EnvironmentValue("VEXA_LPT1"), EnvironmentValue("VEXA_LPT2"), EnvironmentValue("VEXA_LPT3")};
  options.comTargets = {EnvironmentValue("VEXA_COM1"), EnvironmentValue("VEXA_COM2")};
  options.searchPath = EnvironmentValue("PATH");
  options.configDirectory = ConfigDirectoryFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return options;
}

Host MakeHostFromEnvironment() { return Host(OptionsFromEnvironment()); }

int TakeIoResult() { return CurrentHost().TakeResult(); }
int PendingIoResult() { return CurrentHost().PendingResult(); }
void SetIoResult(int code) { CurrentHost().SetResult(code); }

}  // namespace vexa::dos
