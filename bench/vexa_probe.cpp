// One catalogue operation per run, on the real code, for timing as a process and for counting
// its system calls: make a disk tree, generate and save the full catalogue, load it, walk a disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "catalog/entry_extra.h"
#include "catalog/limits.h"
#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "full_catalogue.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/scripted_terminal.h"
#include "platform/termination.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "settings/settings.h"

namespace {

using namespace vexa;

constexpr const char* kUsage =
    "usage: vexa_probe tree DIR DIRECTORIES FILES   write a disk tree into the empty DIR\n"
    "       vexa_probe generate ROOT [extras]       save the full catalogue as ROOT/CATALOG/FULL.*;\n"
    "                                               with extras, an extra on every entry (FULL.LFN)\n"
    "       vexa_probe load ROOT                    load ROOT/CATALOG/FULL.*\n"
    "       vexa_probe memory ROOT                  load ROOT/CATALOG/FULL.*, print the memory per entry\n"
    "       vexa_probe walk DIR [TIMES]             catalogue the disk DIR as a new volume; with\n"
    "                                               TIMES, as often, and print the median time\n"
    "       vexa_probe pairs ROOT TIMES             load and save ROOT/CATALOG/FULL.*, each run\n"
    "                                               beside reading / replacing the same bytes\n"
    "                                               crash-safely, interleaved: min and median ms\n"
    "       vexa_probe noop                         nothing: the start and exit of this program\n"
    "VEXA_LIMITS=large chooses the large profile, as for the program: the full catalogue has\n"
    "32,000 entries and a disk may have any number of directories.\n";

// Drive C is `root`, also the start-up directory; drive B is `disk` when given.
void InstallDrives(const std::string& rootArg, const std::string& diskArg = "") {
  const std::string root = std::filesystem::absolute(rootArg).lexically_normal().string();
  const std::string disk = diskArg.empty() ? "" : std::filesystem::absolute(diskArg).lexically_normal().string();
  bench::InstallBenchHost(root, disk);
}

int Generate(const std::string& root, bool extras) {
  InstallDrives(root);
  bench::UnattendedTerminal terminal("N");  // no backups, should the files exist
  crt::AttachTerminal(&terminal);
  bench::BuildFullCatalogue(true);
  if (extras) bench::GiveEveryEntryAnExtra();
  catalog::CatalogSaved = false;
  const bool saved = catalog::SaveCatalog();
  if (!saved) std::fprintf(stderr, "vexa_probe: the save failed\n%s", platform::DumpScreen(crt::Cells()).c_str());
  crt::AttachTerminal(nullptr);
  return saved ? 0 : 1;
}

int Load(const std::string& root) {
  InstallDrives(root);
  catalog::ResetCatalogState();
  const bool loaded = catalog::LoadCatalog(false) && catalog::SettleLoadedCatalog();
  int comments = 0;
  for (int s = 1; s <= catalog::SlotCount; ++s) {
    if (catalog::SlotTable[static_cast<std::size_t>(s)].comment != nullptr) ++comments;
  }
  if (!loaded || catalog::SlotCount != catalog::ActiveLimits().slots || comments != catalog::SlotCount) {
    std::fprintf(stderr, "vexa_probe: load gave %d slots, %d comments\n", catalog::SlotCount, comments);
    return 1;
  }
  return 0;
}

// The C library heap's bytes in use (small blocks and mapped ones).
std::size_t MallocBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The peak resident set of this process so far, in KiB.
long PeakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Loads the catalogue as Load does and prints what it costs per entry: the growth of the
// allocator's bytes in use (what the catalogue holds once loaded, texts of extras included), the
// store's own tables and pools, and the growth of the peak resident set (everything the load
// touched on the way, its file buffers included).
int Memory(const std::string& root) {
  InstallDrives(root);
  catalog::ResetCatalogState();
  const std::size_t heldBefore = MallocBytesInUse();
  const long peakBefore = PeakResidentKib();
  const bool loaded = catalog::LoadCatalog(false) && catalog::SettleLoadedCatalog();
  const std::size_t heldAfter = MallocBytesInUse();
  const long peakAfter = PeakResidentKib();
  if (!loaded || catalog::SlotCount == 0) {
    std::fprintf(stderr, "vexa_probe: the load failed\n");
    return 1;
  }
  const double entries = catalog::SlotCount;
  // The store's own: its record pools, the extras' pool and the slot table and sort index.
  const std::size_t store = catalog::PoolCapacityBytes() + catalog::detail::Extras().CapacityBytes() +
                            sizeof(catalog::SlotTable) + sizeof(catalog::SortIndex);
  std::printf("entries=%d held_bytes_per_entry=%.1f store_bytes_per_entry=%.1f peak_rss_bytes_per_entry=%.1f\n",
              catalog::SlotCount, static_cast<double>(heldAfter - heldBefore) / entries,
              static_cast<double>(store) / entries, static_cast<double>(peakAfter - peakBefore) * 1024.0 / entries);
  return 0;
}

// A new volume read from drive B, as menu choice 2 does after the label is settled (every step
// of it but the questions and the specified pause: the disk reset, its root entered, the volume
// opened, the ending signals held over the walk, the slot order restored before and after, the
// directory left before entered again); false when the walk did not read the whole disk.
bool WalkOnce(const std::string& disk) {
  InstallDrives(disk, disk);  // a fresh host: no directory listed yet, as for a new disk
  catalog::ResetCatalogState();
  dos::ResetDisk();
  dos::SelectDisk(1);
  const std::string saved = dos::CurrentDirectory(0);
  dos::ChangeDirectory("\\");
  catalog::CurrentVolumeName = "BENCH";
  if (scan::PrepareVolume()) return false;
  {
    const platform::HoldSignals hold;
    catalog::CatalogSaved = false;
    catalog::RestoreSlotOrder();
    catalog::ChainTail = 0;
    scan::DirectoryLimitReached = false;
    scan::ReadDirectoryTree();
  }
  catalog::CloseVolume();
  catalog::RestoreSlotOrder();
  const bool back = dos::ChangeDirectory(saved);
  catalog::DataInMemory = true;
  return back && !scan::DirectoryLimitReached && !scan::WalkCutShort;
}

// One walk, printing the slots filled; or `times` walks in this process, printing the median.
int Walk(const std::string& disk, int times) {
  std::vector<double> ms;
  for (int i = 0; i < std::max(times, 1); ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!WalkOnce(disk)) {
      std::fprintf(stderr, "vexa_probe: the walk did not read the whole disk\n");
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (times == 0) {
    std::printf("%d\n", catalog::SlotCount);
    return 0;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("slots=%d median_ms=%.3f\n", catalog::SlotCount, ms[ms.size() / 2]);
  return 0;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The whole of a file, read into new memory of its size (as a load puts its records in memory of
// its own) with one open, one read and a close; empty when unreadable.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0) bytes.resize(static_cast<std::size_t>(info.st_size));  // one allocation
  std::size_t done = 0;
  for (ssize_t n; done < bytes.size() && (n = read(fd, bytes.data() + done, bytes.size() - done)) > 0;) {
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  close(fd);
  return bytes;
}

// `bytes` written whole into a new file `path` and synced; false on any failure.
bool WriteFileSynced(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && written && synced;
}

// What a save does at the least to make `bytes` durable under `path`: a new file written,
// synced and renamed over the old; false on any failure.
bool WriteSynced(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".NEW";
  return WriteFileSynced(temporary, bytes) && rename(temporary.c_str(), path.c_str()) == 0;
}

bool SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

// `bytes` written whole into a new file `path`, its writeback begun; the descriptor, or -1.
int WriteFileStarted(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return fd;
}

// Both files written with their writeback begun, then both synced: false on any failure.
bool WritePairSynced(const std::string& dataPath, const std::string& data, const std::string& indexPath,
                     const std::string& index) {
  const int dataFd = WriteFileStarted(dataPath, data);
  const int indexFd = WriteFileStarted(indexPath, index);
  bool ok = dataFd >= 0 && indexFd >= 0;
  for (const int fd : {dataFd, indexFd}) {
    if (fd >= 0) ok = fsync(fd) == 0 && close(fd) == 0 && ok;
  }
  return ok;
}

// The least any save must do to replace two files together so that a crash leaves both old or
// both new, done as fast as we know how: both written and synced under new names (their writes
// overlapping), a note of the two renames written and synced, the directory synced (the note
// and the names are on the disk before a rename), both renamed, the directory synced again (the
// renames are on the disk before the note goes), the note removed. Two renames cannot be one
// step, so without the note a crash between them would leave a new data file beside an old
// index; false on any failure.
bool ReplacePairSynced(const std::string& directory, const std::string& data, const std::string& index) {
  const std::string note = directory + "/FULL.NOTE";
  const std::string noteText(234, 'n');  // as long as the save's own note of two renames
  return WritePairSynced(directory + "/FULL.DAT.NEW", data, directory + "/FULL.IND.NEW", index) &&
         WriteFileSynced(note, noteText) && SyncDirectory(directory) &&
         rename((directory + "/FULL.DAT.NEW").c_str(), (directory + "/FULL.DAT").c_str()) == 0 &&
         rename((directory + "/FULL.IND.NEW").c_str(), (directory + "/FULL.IND").c_str()) == 0 &&
         SyncDirectory(directory) && unlink(note.c_str()) == 0;
}

// Waits until the file system holding `path` has written everything it holds back (syncfs).
void SettleFileSystem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

void PrintMinMedian(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const std::size_t n = ms.size();
  const double median = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  std::printf("%s min_ms=%.3f median_ms=%.3f runs=%zu\n", what, ms.front(), median, n);
}

// Runs `a` then `b` in round `round` when it is even, `b` then `a` when it is odd.
template <typename A, typename B>
void InTurn(int round, const A& a, const B& b) {
  if (round % 2 == 0) {
    a();
    b();
  } else {
    b();
    a();
  }
}

// The load and the save of the catalogue under `root`, each time beside its floor on the same
// bytes in this process: reading FULL.DAT and FULL.IND; replacing both together in a scratch
// directory beside them with the durable steps any such save needs (ReplacePairSynced). Also
// timed, for comparison only: both written, each synced and renamed, then the directory synced,
// which is not crash-safe for a pair of files.
int Pairs(const std::string& root, int times) {
  const std::string directory = root + "/CATALOG";
  const std::string scratch = root + "/SCRATCH";
  std::filesystem::create_directories(scratch);
  InstallDrives(root);
  bench::UnattendedTerminal terminal("N");  // no backups at the saves
  crt::AttachTerminal(&terminal);
  std::vector<double> load, read, save, write, bare;
  bool ok = true;
  for (int i = 0; i < std::max(times, 1) && ok; ++i) {
    catalog::DataInMemory = false;  // no question about discarding the catalogue in memory
    catalog::CatalogSaved = true;
    std::string data;
    std::string index;
    const auto loadOnce = [&] {
      const Clock::time_point begun = Clock::now();
      // The copy out of the data file's mapping is the load's too (the menu makes it after its
      // first screen).
      ok = ok && catalog::LoadCatalog(false) && catalog::SettleLoadedCatalog() &&
           catalog::SlotCount == catalog::ActiveLimits().slots;
      load.push_back(MsSince(begun));
    };
    const auto readOnce = [&] {
      const Clock::time_point begun = Clock::now();
      data = ReadBytes(directory + "/FULL.DAT");
      index = ReadBytes(directory + "/FULL.IND");
      read.push_back(MsSince(begun));
    };
    // The load and its reference take turns at going first: whichever goes second finds the
    // file's bytes in the processor's caches.
    InTurn(i, loadOnce, readOnce);
    // The save and its reference take turns at going first, and each starts on a file system
    // with nothing left to write (untimed), so that neither pays for the other's last unlinks,
    // which the next journal commit carries: each is timed for what it waits for itself.
    const auto saveOnce = [&] {
      catalog::CatalogSaved = false;
      SettleFileSystem(root);
      const Clock::time_point begun = Clock::now();
      ok = ok && catalog::SaveCatalog();
      save.push_back(MsSince(begun));
    };
    const auto replaceOnce = [&] {
      SettleFileSystem(root);
      const Clock::time_point begun = Clock::now();
      ok = ok && !data.empty() && ReplacePairSynced(scratch, data, index);
      write.push_back(MsSince(begun));
    };
    InTurn(i, saveOnce, replaceOnce);
    SettleFileSystem(root);
    const Clock::time_point start = Clock::now();
    ok = ok && WriteSynced(scratch + "/FULL.DAT", data) && WriteSynced(scratch + "/FULL.IND", index) &&
         SyncDirectory(scratch);
    bare.push_back(MsSince(start));
  }
  crt::AttachTerminal(nullptr);
  if (!ok) {
    std::fprintf(stderr, "vexa_probe: a load, save or copy of the pairs failed\n");
    return 1;
  }
  PrintMinMedian("load", load);
  PrintMinMedian("read", read);
  PrintMinMedian("save", save);
  PrintMinMedian("write", write);
  PrintMinMedian("write_unpaired", bare);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string refusal;
  const auto profile = vexa::catalog::ChosenLimitsProfile(std::getenv("VEXA_LIMITS"), false, refusal);
  if (!profile) {
    std::fprintf(stderr, "vexa_probe: %s\n", refusal.c_str());
    return 2;
  }
  vexa::catalog::UseLimits(*profile);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "tree" && argc == 5) {
    return vexa::bench::WriteDiskTree(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
  }
  if (mode == "generate" && argc == 3) return Generate(argv[2], false);
  if (mode == "generate" && argc == 4 && std::strcmp(argv[3], "extras") == 0) return Generate(argv[2], true);
  if (mode == "load" && argc == 3) return Load(argv[2]);
  if (mode == "memory" && argc == 3) return Memory(argv[2]);
  if (mode == "walk" && (argc == 3 || argc == 4)) {
    // Like du, the walk leaves its memory to the system: no catalogue torn down entry by entry.
    const int status = Walk(argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
    std::fflush(stdout);
    std::_Exit(status);
  }
  if (mode == "pairs" && argc == 4) return Pairs(argv[2], std::atoi(argv[3]));
  if (mode == "noop" && argc == 2) return 0;
  std::fputs(kUsage, stderr);
  return 2;
}
