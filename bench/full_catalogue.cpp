// The benchmarks' catalogues and disks: the full catalogue of either profile built through the
// store, the generated disk tree, and the unattended terminal.
#include "full_catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "catalog/limits.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "platform/dos.h"
#include "settings/settings.h"

namespace vexa::bench {
namespace {

constexpr int kVolumes = 250;
constexpr int kRootFiles = 5;
constexpr int kDirsPerVolume = 2;
// The volume entry, the root files and each directory's entry are 8 slots; the rest of a
// volume's share of the slots is files in its directories: 4 each for 4000 slots (16 a volume),
// 60 each for 32,000 (128 a volume).
int FilesPerDir(int slots) { return (slots / kVolumes - 1 - kRootFiles - kDirsPerVolume) / kDirsPerVolume; }

// A fixed pseudo-random sequence, so every run builds the same catalogue.
struct Sequence {
  std::uint32_t state = 12345;
  std::uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// An 8.3 name; every eighth is one of a few names common to many disks.
std::string MakeName(Sequence& seq) {
  static const char* const kCommon[] = {"README.TXT", "SETUP.EXE", "INSTALL.BAT", "AUTOEXEC.BAT"};
  static const char* const kExtensions[] = {"TXT", "EXE", "COM", "DOC", "BAS", "PAS", "C", "DAT"};
  if (seq.Next() % 8 == 0) return kCommon[seq.Next() % 4];
  std::string name;
  const int length = 1 + static_cast<int>(seq.Next() % 8);
  for (int i = 0; i < length; ++i) name.push_back(static_cast<char>('A' + seq.Next() % 26));
  return name + "." + kExtensions[seq.Next() % 8];
}

catalog::FoundEntry MakeFile(Sequence& seq) {
  const std::uint32_t years = seq.Next() % 30;
  const std::uint32_t month = 1 + seq.Next() % 12;
  const std::uint32_t day = 1 + seq.Next() % 28;
  const std::uint32_t date = (years << 9) | (month << 5) | day;
  const auto time = static_cast<std::int32_t>((date << 16) | (seq.Next() & 0xBF7Fu));
  return catalog::FoundEntry{MakeName(seq), time, static_cast<std::int32_t>(seq.Next() % 2000000)};
}

// A comment of the full 40 characters, different for every slot.
std::string MakeComment(int slot) {
  char text[48];  // a 5-digit slot makes it 41 characters, cut to 40
  std::snprintf(text, sizeof text, "Entry %04d - comment of forty characters", slot);
  return std::string(text, 40);
}

// Adds one file entry in the next slot, chained from ChainTail.
void AddFile(Sequence& seq, catalog::DirRef dir) {
  ++catalog::CurrentSlot;
  if (!catalog::AddFileEntry(catalog::ChainTail, dir, MakeFile(seq))) std::abort();
}

// One volume as the walk builds it: its entry, root files, then each directory and its files.
void AddVolume(Sequence& seq, int number, int filesPerDir) {
  char label[12];
  std::snprintf(label, sizeof label, "DISK%03d", (number * 97) % kVolumes);  // labels out of slot order
  ++catalog::CurrentVolume;
  ++catalog::CurrentSlot;
  if (!catalog::AddVolumeEntry(label, static_cast<std::int32_t>(seq.Next() % 1440))) std::abort();
  catalog::ChainTail = 0;
  for (int f = 0; f < kRootFiles; ++f) AddFile(seq, nullptr);
  for (int d = 0; d < kDirsPerVolume; ++d) {
    ++catalog::CurrentSlot;
    catalog::DirRef dir = nullptr;
    const std::string path = "DIR" + std::to_string(d) + "\\" + MakeName(seq).substr(0, 8);
    if (catalog::AddDirectoryEntry(path, dir, catalog::FoundEntry{}) != catalog::DirectoryEntryResult::kMade) {
      std::abort();
    }
    for (int f = 0; f < filesPerDir; ++f) AddFile(seq, dir);
  }
  catalog::CloseVolume();
}

// Attaches a comment to every used slot.
void CommentEverySlot() {
  for (int s = 1; s <= catalog::SlotCount; ++s) {
    const catalog::CommentRef comment = catalog::NewRecord<catalog::CommentRec>();
    if (comment == nullptr) std::abort();
    comment->text = MakeComment(s);
    comment->slot = s;
    catalog::SlotTable[static_cast<std::size_t>(s)].comment = comment;
  }
}

// A file of the tree: an empty file made `size` bytes long without writing its blocks.
bool MakeSizedFile(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool sized = ftruncate(fd, size) == 0;
  return close(fd) == 0 && sized;
}

// The name of file `index` of a directory: every other one a long name, as a modern disk has.
std::string TreeFileName(int index) {
  static const char* const kLong[] = {"Quarterly report %d.pdf", "holiday photo %03d.jpeg", "notes-%d.markdown",
                                      "Track %02d - live.flac"};
  char name[64];
  if (index % 2 == 0) {
    std::snprintf(name, sizeof name, "F%04d.DAT", index);
  } else {
    std::snprintf(name, sizeof name, kLong[(index / 2) % 4], index);
  }
  return name;
}

}  // namespace

void BuildFullCatalogue(bool withComments) {
  catalog::ResetCatalogState();
  Sequence seq;
  const int slots = catalog::ActiveLimits().slots;
  for (int v = 1; v <= kVolumes; ++v) AddVolume(seq, v, FilesPerDir(slots));
  if (catalog::SlotCount != slots || catalog::VolumeCount != catalog::kMaxVolumes) std::abort();
  if (withComments) CommentEverySlot();
  catalog::RestoreSlotOrder();
}

void GiveEveryEntryAnExtra() {
  for (int s = 1; s <= catalog::SlotCount; ++s) {
    catalog::CatalogSlot& slot = catalog::SlotTable[static_cast<std::size_t>(s)];
    catalog::EntryExtra extra;
    extra.hostName = TreeFileName(s);  // the names of the generated disk: half of them long
    extra.size = s % 50 == 0 ? 5368709120 : slot.file->size;
    extra.mtimeSeconds = 1700000000 + s;
    extra.mtimeNanoseconds = 123456789;
    switch (catalog::KindOf(*slot.file)) {
      case catalog::EntryKind::kVolume:
        extra = catalog::EntryExtra{};
        extra.fsUuid = "6f1c2b7e-0d5a-4c1e-9a7b-" + std::to_string(100000000000 + s);
        extra.mountPath = "/media/user/Backup " + std::to_string(s);
        extra.fsLabel = "Backup " + std::to_string(s);
        break;
      case catalog::EntryKind::kDirectory:
        extra.hostName = "Folder " + std::to_string(s);
        extra.size = 0;
        extra.hostPath = "Folder " + std::to_string(s % 10) + "/sub" + std::to_string(s);
        extra.shortName = "SUB" + std::to_string(s);
        break;
      case catalog::EntryKind::kFile: break;
    }
    slot.extra = catalog::ExtraRef(std::move(extra));
  }
}

bool WriteDiskTree(const std::string& root, int directories, int files) {
  constexpr int kTopLevel = 10;
  std::vector<std::string> dirs;
  for (int d = 0; d < directories; ++d) {
    const int top = d % kTopLevel;
    std::string path = root + "/Folder " + std::to_string(top);
    if (d >= kTopLevel) path += "/sub" + std::to_string(d / kTopLevel);
    if (mkdir(path.c_str(), 0755) != 0) return false;
    dirs.push_back(path);
  }
  for (int f = 0; f < files; ++f) {
    const std::string& dir = dirs[static_cast<std::size_t>(f % directories)];
    const off_t size = static_cast<off_t>((static_cast<unsigned>(f) * 2654435761u) % 65536u);
    if (!MakeSizedFile(dir + "/" + TreeFileName(f / directories), size)) return false;
  }
  return true;
}

keys::KeyPress UnattendedTerminal::ReadKey() {
  if (answers_.empty()) return keys::KeyPress{keys::kEscape, keys::kScanEscape};
  const auto ch = static_cast<std::uint8_t>(answers_[next_++ % answers_.size()]);
  return keys::KeyPress{ch, keys::LetterScanCode(static_cast<char>(ch))};
}

void InstallBenchHost(const std::string& root, const std::string& disk) {
  dos::HostOptions options;
  options.driveMap = "C=" + root + (disk.empty() ? "" : ";B=" + disk);
  options.cwd = root;
  options.home = root;
  dos::InstallHost(dos::Host(options));
  settings::TakeDefaultSettings();
  settings::config.CatalogPath = "C:\\CATALOG";
  settings::config.CatalogName = "FULL";
}

void CommentVolume(int v, bool forgetHosts) {
  const catalog::VolumeRun run = catalog::VolumeTable[static_cast<std::size_t>(v)];
  for (int s = run.firstSlot + 1; s <= run.lastSlot; ++s) {
    catalog::CatalogSlot& slot = catalog::SlotTable[static_cast<std::size_t>(s)];
    if (forgetHosts) slot.extra = nullptr;
    if (slot.comment != nullptr) continue;
    const auto comment = catalog::NewRecord<catalog::CommentRec>();
    if (comment == nullptr) std::abort();
    comment->text = "comment";
    comment->slot = s;
    slot.comment = comment;
  }
}

LargeProfile::LargeProfile() { catalog::UseLimits(catalog::LimitsProfile::kLarge); }
LargeProfile::~LargeProfile() { catalog::UseLimits(catalog::LimitsProfile::kClassic); }

}  // namespace vexa::bench
