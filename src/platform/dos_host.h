// The host: all DOS state on this machine (drive map, current drive, one current directory per
// drive, the pending I/O result, the per-directory name caches) and the program-wide host.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/unique_fd.h"

namespace vexa::dos {

constexpr int kDriveLetters = 26;

// The local date as DOS gives it; dayOfWeek 0 is Sunday.
struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int dayOfWeek = 2;
  friend bool operator==(const DosDate&, const DosDate&) = default;
};

// What a host is made from. The program fills it from the environment
// (OptionsFromEnvironment); tests point every path at fixtures of their own.
struct HostOptions {
  std::optional<std::string> driveMap;  // VEXA_DRIVES text; none: the default map
  std::string home;                     // $HOME, for "~" and the default C:
  std::string user;                     // $USER, for the removable-media directories
  std::string cwd;                      // the process's directory at start-up
  std::string cdromPath = "/media/cdrom";  // the default A:, mapped only when it exists
  // Where removable media are mounted; empty: /media/$USER, /run/media/$USER, /media.
  std::vector<std::string> mediaDirs;
  std::string mountInfoPath = "/proc/self/mountinfo";
  std::string udevDataDir = "/run/udev/data";
  std::string byLabelDir = "/dev/disk/by-label";
  std::string byUuidDir = "/dev/disk/by-uuid";
  std::array<std::string, 3> lptTargets;  // VEXA_LPT1..3: a path or "|command"; empty: unset
  std::array<std::string, 2> comTargets;  // VEXA_COM1..2; empty: /dev/ttyS0, /dev/ttyS1
  std::string searchPath;                 // $PATH, where "lp" and printer commands are looked for
  std::optional<DosDate> fixedDate;       // the date GetDate gives; none: the local date
  // Where the settings file lives when the start-up directory holds none (ConfigDirectoryFrom);
  // empty: nowhere but the start-up directory.
  std::string configDirectory;
};

// One drive letter of the map. A media drive's root is found anew at every use.
struct DriveMapping {
  bool mapped = false;
  bool media = false;
  std::string root;  // absolute host directory; empty for a media drive
};
using DriveMap = std::array<DriveMapping, kDriveLetters>;

// Parses "LETTER=PATH;..." (blanks around entries ignored, a later entry for a letter wins,
// malformed entries skipped). "~" at the start of a path is `home`; a relative path is taken
// from `cwd`; "@media" marks a media drive.
DriveMap ParseDriveMap(std::string_view text, std::string_view home, std::string_view cwd);

// The map without VEXA_DRIVES: A = cdromPath only if that directory exists, B = @media,
// C = $HOME (when set), D = /.
DriveMap DefaultDriveMap(const HostOptions& options);

// How a DOS path is to end: in a directory, at an existing entry, or at an entry that may be
// created (an existing one is taken as it is).
enum class Want { Directory, Entry, NewEntry };

// A DOS path resolved on the host. `code` is 0 or the failure: 15 unmapped drive, 152 drive
// not ready, 3 a directory of the path missing, 2 the final entry missing (Want::Entry),
// 3 a final name DOS cannot hold (Want::NewEntry). The host paths are texts for naming and
// caching; `directory` holds the directory itself open, reached name by name from the root, so
// it can be used however long its host path is.
struct Resolved {
  int code = 0;
  int drive = 0;                          // 0 for A
  std::vector<std::string> dosDirectory;  // the directory's short names from the root
  std::string hostDirectory;              // that directory on the host
  std::string dosName;                    // the final entry's DOS name (not for Want::Directory)
  std::string hostPath;                   // the final entry (the directory for Want::Directory)
  bool exists = false;                    // the final entry exists
  UniqueFd directory;                     // hostDirectory, open as a path handle (O_PATH), when code is 0
  int heldDirectory = -1;                 // ... or instead (`directory` then empty) as a DirectoryHold has it

  // hostDirectory open as a path handle, however it is held; -1 when code is not 0.
  int DirectoryFd() const { return directory ? directory.Get() : heldDirectory; }
};

// One directory's names: the host names in byte order and their short names. Every host entry
// but ".", ".." and the label file has one, also those a search never shows (links to
// directories, sockets, fifos), so no name shifts when such an entry changes. The host names
// live in the listing's own bytes, each followed by a NUL (so hostName.data() can be handed to
// the system), and the short names in place: a listing costs a few allocations, none per name.
struct ListedName {
  std::string_view hostName;
  ShortName dosName;
};
struct Listing {
  Listing() = default;
  Listing(const Listing&) = delete;  // the names point into `bytes`
  Listing& operator=(const Listing&) = delete;
  Listing(Listing&&) = default;
  Listing& operator=(Listing&&) = default;

  std::vector<ListedName> names;
  std::vector<char> bytes;  // every host name of `names`, NUL-terminated
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
};

// The file that is the label entry of a drive's root; never listed as a file.
constexpr std::string_view kLabelFileName = ".vexa-label";

class Host {
 public:
  // A host with no drive mapped: every operation leaves code 15.
  Host();
  // The drive map from `options` (the default map when options.driveMap maps no drive), the
  // start-up drive and directory from options.cwd: the drive with the longest root that holds
  // it, in the directory of cwd. When no root holds it, cwd becomes the root of the first free
  // letter after the highest mapped one (with Z mapped, the first free letter from C to Z, then
  // A and B), so the drive count grows by one, and that drive is current at its root.
  explicit Host(HostOptions options);

  const HostOptions& Options() const { return options_; }
  const DriveMap& Drives() const { return drives_; }

  // --- The pending I/O result: the first failure stays until it is taken. ---
  void SetResult(int code);
  int PendingResult() const { return pending_; }
  int TakeResult();

  // --- Drives ---
  int DriveCount() const;  // the highest mapped letter, A = 1
  int CurrentDrive() const { return currentDrive_; }
  // Makes `drive` (0 for A) current, mapped or not; false and nothing changed outside A..Z.
  bool SetCurrentDrive(int drive);
  // The drive's root on the host now, or empty with `code` 15 (unmapped) or 152 (not ready:
  // no medium mounted, root missing). A media drive whose medium changed starts at its root.
  // With `looked` false the root is not looked at (a caller that opens it at once finds out).
  std::string DriveRoot(int drive, int& code, bool looked = true);
  // The current directory of a drive, as short names from its root.
  const std::vector<std::string>& CurrentComponents(int drive) const;
  void SetCurrentComponents(int drive, std::vector<std::string> components);

  // --- Paths and names ---
  Resolved Resolve(std::string_view dosPath, Want want);
  // The names of a host directory, from the cache while the directory's mtime is unchanged;
  // nullptr with `code` set (a DOS code) when it cannot be listed. A search holds on to the
  // listing it goes through, so a listing dropped from the cache meanwhile stays whole for it.
  std::shared_ptr<const Listing> ListDirectory(const std::string& hostDirectory, int& code);
  // The same for the directory open as `directory` (any kind of descriptor, O_PATH included),
  // cached under its host path `hostDirectory`: the names are read through the descriptor, so
  // the length of that path does not matter.
  std::shared_ptr<const Listing> ListDirectoryAt(int directory, const std::string& hostDirectory, int& code);
  // Drops a directory's cached names after this layer changed the directory.
  void ForgetListing(const std::string& hostDirectory);
  // Drops every cached listing, so that each directory is read afresh.
  void ForgetListings();
  // The short names entries of `drive` are to keep, by directory: host names below the drive's
  // root joined by "/" ("" for the root itself). Replaces all names kept before (none: nothing is
  // kept) and drops the cached listing of each directory whose kept names change, so that it is
  // named afresh with them; they hold until the next call, so that directories entered by those
  // names stay reachable.
  void KeepShortNames(int drive, std::map<std::string, KeptNames> byDirectory);

  // --- Held directories (see DirectoryHold) ---
  void BeginHold();
  void EndHold();

 private:
  // A directory a resolution walked to while a hold was on, kept open under the walk that
  // reached it: the drive, its root then, the names from the root as asked and its short names.
  struct HeldDirectory {
    int drive = 0;
    std::string root;
    std::vector<std::string> wanted;
    std::vector<std::string> dosDirectory;
    std::string hostDirectory;
    UniqueFd handle;
  };
  const HeldDirectory* FindHeld(int drive, const std::string& root, const std::vector<std::string>& wanted) const;

  void TakeStartupPosition(const std::string& cwd);
  int MapStartupDirectory(const std::string& directory);
  int FirstReadyDrive();
  std::vector<std::string> ShortNamesAlong(const std::string& root, const std::string& relative);
  bool ResolveComponent(UniqueFd& directory, std::string& hostDirectory, std::string_view dosName, bool wantDirectory,
                        std::string& shortName, std::string& hostPath, bool& found, int& code);
  // From the open root (`handle`, host path `directory`) down the names `wanted`, each found by
  // its short name: `handle` and `directory` become the directory reached, its short names go
  // to result.dosDirectory; false with result.code when one is missing or unreadable.
  bool WalkFromRoot(UniqueFd& handle, std::string& directory, const std::vector<std::string>& wanted, Resolved& result);
  // `dosName` looked up in the listing of the open directory `directory`: `found`, and when so its
  // short name and host path; false with `code` when the directory cannot be listed.
  bool FindInDirectory(int directory, const std::string& hostDirectory, std::string_view dosName,
                       std::string& shortName, std::string& hostPath, bool& found, int& code);

  HostOptions options_;
  DriveMap drives_{};
  int currentDrive_ = 0;
  std::array<std::vector<std::string>, kDriveLetters> currentDirectories_{};
  std::array<std::string, kDriveLetters> mediaRoots_{};  // the medium seen last, per drive
  int pending_ = 0;
  std::map<std::string, std::shared_ptr<const Listing>> listings_;
  std::map<std::string, KeptNames> keptNames_;  // by host directory
  int holds_ = 0;
  std::vector<HeldDirectory> held_;
};

// A host path joined with a name ("/" + "x" is "/x").
std::string JoinHostPath(std::string_view directory, std::string_view name);

// Opens the directory `name` inside the open directory `at` (AT_FDCWD: `name` is a host path) as
// a path handle, which needs search permission on the way but none on the directory itself; a
// symbolic link is followed only when `follow`. Empty, with errno set, when `name` is no
// directory or cannot be reached.
UniqueFd OpenDirectoryHandle(int at, const char* name, bool follow);

// --- The program-wide host --------------------------------------------------------------

// The installed host; before any is installed, a host with no drive mapped.
Host& CurrentHost();
// Makes `host` the program-wide host (the program: MakeHostFromEnvironment()).
void InstallHost(Host host);
// Installs `host` and gives back the one installed before (nullptr for the initial one).
std::unique_ptr<Host> ExchangeHost(std::unique_ptr<Host> host);

// Installs a host for a scope and puts the previous one back at its end (tests).
class ScopedHost {
 public:
  explicit ScopedHost(HostOptions options);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
  Host& host() { return CurrentHost(); }

 private:
  std::unique_ptr<Host> previous_;
};

// The program's settings directory as the XDG base directories name it: $XDG_CONFIG_HOME/vexa
// when that is an absolute path (a relative one is ignored), else $HOME/.config/vexa; empty
// when neither is set. Either argument may be null (unset).
std::string ConfigDirectoryFrom(const char* xdgConfigHome, const char* home);

// Options from this process: VEXA_DRIVES, HOME, USER, the working directory, VEXA_LPT1..3,
// VEXA_COM1..2, PATH, XDG_CONFIG_HOME.
HostOptions OptionsFromEnvironment();
Host MakeHostFromEnvironment();

// --- The pending I/O result of the current host (like IOResult) -------------------------

// Takes the pending code and clears it (0: nothing failed).
int TakeIoResult();
// The pending code, left pending.
int PendingIoResult();
// Leaves `code` pending unless a code is pending already (0 does nothing).
void SetIoResult(int code);

// While one lives, each directory a DOS path resolves to is walked to from its drive's root once
// and then held open: later names in it resolve through the directory opened then, without a new
// walk, as a program works in a directory it has open. For one command's many looks at one
// directory's files (a load's), taken to stay where they are meanwhile; every hold ended, the
// directories are let go. Holds nest.
class DirectoryHold {
 public:
  DirectoryHold() { CurrentHost().BeginHold(); }
  ~DirectoryHold() { CurrentHost().EndHold(); }
  DirectoryHold(const DirectoryHold&) = delete;
  DirectoryHold& operator=(const DirectoryHold&) = delete;
};

}  // namespace vexa::dos
