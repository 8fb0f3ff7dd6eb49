// vexa catalog: menu choice 2 and then choice 4 without a screen, for scripts and udev units:
// the catalogue loaded, the disk catalogued or updated, the catalogue saved, under the lock.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "catalog/file_guard.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "cli/entry_facts.h"
#include "cli/subcommands.h"
#include "console/errors.h"
#include "console/text.h"
#include "platform/dos.h"
#include "platform/dos_shared.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "scan/dropped_comments.h"
#include "scan/volume_labels.h"
#include "settings/settings.h"

namespace vexa::cli {
namespace {

constexpr std::string_view kName = "catalog";

constexpr OptionSpec kOptions[] = {{"update", false}, {"label", true}};

// How long a run waits for another run's lock on the catalogue directory.
constexpr int kLockWaitMilliseconds = 60'000;

// The questions of cataloguing and saving, as their boxes show them.
constexpr std::string_view kUpdateQuestion = "Disk is already cataloged. Update? (Y/N)";
constexpr std::string_view kNewLabelPrompt = "Enter new Volume Label >";
constexpr std::string_view kManualNameQuestion = "Press ENTER to enter volume name Manually";
constexpr std::string_view kManualNamePrompt = "Present Vol Name:";
constexpr std::string_view kBackupQuestion = "Make Backups? Y/N";

constexpr std::size_t kMaxLabel = 11;

// What the command line asks for.
struct Request {
  bool update = false;
  std::string label;  // --label, upper case; empty when not given
  char drive = 0;     // a DRIVE: operand; 0 for none
  std::string path;   // a PATH operand; empty for none
};

bool ReadRequest(const ParsedOptions& options, const Environment& environment, Request& request) {
  request.update = options.Has("update");
  if (options.operands.size() > 1) {
    Complain(environment, kName, "give one DRIVE: or PATH at most");
    return false;
  }
  if (options.Has("label")) {
    const std::string label = options.Value("label");
    const bool printable = std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (label.empty() || label.size() > kMaxLabel || !printable || label.find_first_not_of(' ') == std::string::npos) {
      Complain(environment, kName, "--label " + label + ": a label is 1 to 11 printable ASCII characters");
      return false;
    }
    request.label = console::UpperCase(label);
  }
  if (options.operands.empty()) return true;
  const std::string& operand = options.operands.front();
  const bool drive = operand.size() == 2 && operand[1] == ':' && std::isalpha(static_cast<unsigned char>(operand[0]));
  if (drive) request.drive = console::UpperCase(operand[0]);
  if (!drive) request.path = operand;
  return true;
}

// The catalogue directory made current, its last level made when it is missing (as a save
// makes it); false with the complaint.
bool EnterCatalogueDirectory(const Environment& environment) {
  const std::string& path = settings::config.CatalogPath;
  if (dos::ChangeDirectory(path)) return true;
  int code = dos::TakeIoResult();
  if (code == dos::kPathNotFound && dos::MakeDirectory(path) && dos::ChangeDirectory(path)) return true;
  code = code == dos::kPathNotFound ? dos::TakeIoResult() : code;
  Complain(environment, kName, path + ": " + console::IoErrorText(code));
  return false;
}

// The disk's own label, with its drive made current at its root; false with the complaint
// when the drive cannot be used, or the disk has no label and none was given.
bool SettleLabel(const Environment& environment, const Request& request, std::string& diskLabel) {
  const char drive = settings::config.ReadDrive;
  dos::SelectDisk(console::UpperCase(drive) - 'A');
  dos::ChangeDirectory("\\");
  if (const int code = dos::TakeIoResult(); code != 0) {
    Complain(environment, kName, std::string(1, drive) + ": " + console::IoErrorText(code));
    return false;
  }
  diskLabel = scan::ReadVolumeLabel();
  if (diskLabel.empty() && request.label.empty()) {
    const std::string disk = request.path.empty() ? "the disk in " + std::string(1, drive) + ":" : request.path;
    Complain(environment, kName, disk + " has no volume label: name it with --label NAME");
    return false;
  }
  if (!diskLabel.empty() && !request.label.empty() &&
      console::PadRight(request.label, static_cast<int>(kMaxLabel), ' ') != diskLabel) {
    const std::string own = ToUtf8({diskLabel.substr(0, diskLabel.find_last_not_of(' ') + 1), Encoding::kCp437});
    Complain(environment, kName, "the disk's own label, " + own + ", is used: --label is only for a disk without one");
  }
  return true;
}

// The answers to every question cataloguing and saving may ask: update or not, the label of a
// disk without one (typed into either field), the manual name of a write-protected disk
// (accepted as the disk has it), no backups.
std::vector<Answer> AnswersFor(const Request& request, const std::string& diskLabel) {
  const std::string typed = diskLabel.empty() ? request.label + "\r" : "\r";
  return {{std::string(kUpdateQuestion), request.update ? "Y" : "N"},
          {std::string(kNewLabelPrompt), request.label + "\r"},
          {std::string(kManualNameQuestion), "\r"},
          {std::string(kManualNamePrompt), typed},
          {std::string(kBackupQuestion), "N"}};
}

// A volume's entries (directory path and name) and its comments, to count what an update did.
struct VolumeContents {
  std::map<std::string, int> entries;  // how many entries have each path and name
  int comments = 0;                    // on entries other than the volume entry
};

VolumeContents ContentsOf(int volume) {
  VolumeContents contents;
  if (volume < 1 || volume > catalog::VolumeCount) return contents;
  const catalog::VolumeRun& run = catalog::VolumeTable[static_cast<std::size_t>(volume)];
  for (int slot = run.firstSlot + 1; slot <= run.lastSlot; ++slot) {
    const catalog::CatalogSlot& s = catalog::SlotTable[static_cast<std::size_t>(slot)];
    ++contents.entries[DirectoryPathOf(slot).bytes + '\\' + s.file->name.str()];
    if (s.comment != nullptr) ++contents.comments;
  }
  return contents;
}

// The entries of `a` that `b` does not have, counted with their repeats.
int Missing(const VolumeContents& a, const VolumeContents& b) {
  int missing = 0;
  for (const auto& [key, count] : a.entries) {
    const auto found = b.entries.find(key);
    missing += std::max(0, count - (found != b.entries.end() ? found->second : 0));
  }
  return missing;
}

// The volume the catalogue holds under the label now being catalogued (the first, as cataloguing
// takes it), or 0.
int VolumeOfCurrentName() {
  const std::string wanted = std::string(1, catalog::kVolumeMarker) + catalog::CurrentVolumeName.str();
  for (int v = 1; v <= catalog::VolumeCount; ++v) {
    const int first = catalog::VolumeTable[static_cast<std::size_t>(v)].firstSlot;
    if (catalog::SlotTable[static_cast<std::size_t>(first)].file->name.view() == wanted) return v;
  }
  return 0;
}

// Every stop the commands met, one complaint each.
void TellStops(const Environment& environment, const HeadlessConsole& headless, std::size_t from = 0) {
  for (std::size_t i = from; i < headless.Stops().size(); ++i) {
    Complain(environment, kName, StopText(headless.Stops()[i]));
  }
}

// The summary line: what happened to which volume, and the four counts.
std::string Summary(int volume, bool updated, const VolumeContents& before, const VolumeContents& after) {
  const int carried = updated ? after.comments : 0;
  const int dropped = updated ? before.comments - after.comments : 0;
  const std::string label = ToUtf8({LabelOf(volume), Encoding::kCp437});
  std::string line = (updated ? "updated " : "catalogued ") + label + ": ";
  line += std::to_string(Missing(after, before)) + " entries added, " + std::to_string(Missing(before, after)) +
          " removed, " + std::to_string(carried) + " comments carried, " + std::to_string(dropped) + " dropped";
  if (dropped > 0) line += " (kept in " + scan::DroppedCommentsFileName() + ")";
  return line + "\n";
}

// After the reading: why nothing is to be saved, told; true when there is something to save.
bool ReadingWorked(const Environment& environment, const HeadlessConsole& headless, const Request& request) {
  if (headless.AnyError()) {
    TellStops(environment, headless);
    Complain(environment, kName, "nothing was saved: the catalogue on disk is as it was");
    return false;
  }
  if (headless.Asked(kUpdateQuestion) && !request.update) {
    const std::string label = ToUtf8({console::TrimChar(catalog::CurrentVolumeName.view(), ' '), Encoding::kCp437});
    Complain(environment, kName, "the volume " + label + " is catalogued already: give --update to read it again");
    return false;
  }
  if (catalog::CatalogSaved) {
    TellStops(environment, headless);
    return false;
  }
  for (const std::string& path : scan::UnreadEntries) Complain(environment, kName, "could not read " + path);
  return true;
}

// Catalogues the disk into the loaded catalogue and saves it; the lock is held by the caller.
int CatalogAndSave(const Environment& environment, const Request& request, const std::string& diskLabel,
                   HeadlessConsole& headless) {
  for (Answer& answer : AnswersFor(request, diskLabel)) headless.Expect(std::move(answer));
  const int volumesBefore = catalog::VolumeCount;
  std::vector<VolumeContents> before;
  for (int v = 0; v <= catalog::VolumeCount; ++v) before.push_back(ContentsOf(v));
  scan::CatalogVolume();
  if (!ReadingWorked(environment, headless, request)) return kStatusNothing;
  const int volume = VolumeOfCurrentName();
  const bool updated = catalog::VolumeCount == volumesBefore;
  const VolumeContents old =
      updated && volume <= volumesBefore ? before[static_cast<std::size_t>(volume)] : VolumeContents{};
  const std::size_t stopsBefore = headless.Stops().size();
  if (!catalog::SaveCatalog()) {
    TellStops(environment, headless, stopsBefore);
    Complain(environment, kName, "the catalogue was not saved");
    return kStatusNothing;
  }
  WriteOut(environment, kName, Summary(volume, updated, old, ContentsOf(volume)));  // saved, even if not told
  return kStatusDone;
}

int RunCatalog(const ParsedOptions& options, const Environment& environment) {
  Request request;
  if (!ReadRequest(options, environment, request)) return kStatusTrouble;
  HeadlessConsole headless;
  std::string warning;
  std::string error;
  if (!OpenSession(environment, {options.Value("catalog"), request.path}, headless, warning, error)) {
    Complain(environment, kName, error);
    return kStatusTrouble;
  }
  if (!warning.empty()) Complain(environment, kName, warning);
  if (request.drive != 0) settings::config.ReadDrive = request.drive;
  std::string diskLabel;
  if (!SettleLabel(environment, request, diskLabel) || !EnterCatalogueDirectory(environment)) return kStatusNothing;
  const std::string directory = dos::CurrentDirectory(0);
  dos::DirectoryLock lock;
  if (lock.Acquire(directory, catalog::kLockFileName, kLockWaitMilliseconds) == dos::LockResult::kBusy) {
    Complain(environment, kName, CatalogueFileName() + " is in use by another run (waited a minute)");
    return kStatusNothing;
  }
  std::string message;
  std::string notice;
  const CatalogueRead read = ReadCatalogue(ReadInto::kStore, message, notice);
  if (!notice.empty()) Complain(environment, kName, notice);
  if (read == CatalogueRead::kTooLarge) {
    Complain(environment, kName, message);
    return kStatusTrouble;
  }
  if (read == CatalogueRead::kFailed) {
    Complain(environment, kName, message + ": nothing was catalogued");
    return kStatusNothing;
  }
  return CatalogAndSave(environment, request, diskLabel, headless);
}

}  // namespace

const Subcommand kCatalogCommand{
    kName,
    "catalogue (or update) one disk and save the catalogue, without screens",
    "vexa catalog [--update] [--label NAME] [DRIVE:|PATH]",
    "Catalogue the disk in DRIVE: (default: the drive VEXA.CFG reads disks from), or\n"
    "the directory PATH as a disk of its own, into the catalogue, and save it, as\n"
    "menu choices 2 and 4 do: the same walk, limits, labels and comments. A disk\n"
    "whose label is catalogued already is read again only with --update, which\n"
    "carries the comments over to the files still there; the comments that find no\n"
    "entry are kept in NAME.LOS beside the catalogue. No backups are made. The\n"
    "companion file NAME.LFN is read with the catalogue and saved with it, so\n"
    "the host names of every volume are kept.\n"
    "\n"
    "On success one line goes to standard output: the volume, the entries added and\n"
    "removed, the comments carried and dropped. Errors go to standard error with\n"
    "the program's own texts, and then nothing is saved. The run holds a lock on\n"
    "the catalogue directory from its load to its save, waiting up to a minute for\n"
    "another run's; a save (this one's or the full-screen program's) refuses to\n"
    "overwrite files that changed since they were loaded.\n",
    "  --update         read a disk that is catalogued already again\n"
    "  --label NAME     the label for a disk that has none (written to the disk\n"
    "                   when it can be written); a disk's own label is always used\n",
    "Exit status: 0 when the catalogue was saved, 1 when not, 2 for a command line\n"
    "that is not accepted.\n",
    kOptions,
    RunCatalog,
};

}  // namespace vexa::cli
