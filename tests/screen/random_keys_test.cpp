// The long random-key run: the whole program on a terminal that types a seeded random stream
// of keys, over generated disks on several drives, in each limits profile. Before every key the
// invariant checker holds; after every command the catalogue is at rest and no I/O result is
// left pending; every save is compared with the catalogue in memory and every load with the files
// it read; the program is started again whenever it leaves. The browser's keys include I (the
// host line) and the search of long names, which the host names of the walks put in memory.
// VEXA_SOAK_KEYS sets the length, VEXA_SOAK_SEED the seed; a failure prints both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/formats.h"
#include "catalog/invariants.h"
#include "catalog/limits.h"
#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"
#include "platform/terminal.h"
#include "settings/settings.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "support/catalog_fixture.h"
#include "support/limits_scope.h"
#include "support/temp_tree.h"

namespace vexa {
namespace {

using catalog::Bytes;

constexpr long kDefaultKeys = 20000;
constexpr std::uint64_t kDefaultSeed = 20260101;
// Keys allowed after the budget is spent for the program to reach its menu and leave.
constexpr long kKeysToLeave = 3000;

long long EnvNumber(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoll(text, nullptr, 0);
}

// ---- The disks ----------------------------------------------------------------------------

// Names a walk has to turn into 8.3 names, clashes and tails included.
constexpr std::array<std::string_view, 12> kNameStems{"readme",      "Read Me First", "notes",  "NOTES",
                                                      ".profile",    "a.b",           "data",   "x",
                                                      "report-2024", "photo",         "CONFIG", "longfilename"};
constexpr std::array<std::string_view, 6> kExtensions{".txt", ".TXT", ".c", ".dat", "", ".jpeg"};

// Fills the directory with 0..maxFiles files of random names, sizes and dates.
void AddFiles(const support::TempTree& tree, const std::string& dir, int maxFiles, std::mt19937_64& rng) {
  const int count = static_cast<int>(rng() % static_cast<unsigned>(maxFiles + 1));
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(kNameStems[rng() % kNameStems.size()]) +
                             (rng() % 3 == 0 ? std::to_string(rng() % 20) : "") +
                             std::string(kExtensions[rng() % kExtensions.size()]);
    const std::string path = dir + "/" + name;
    tree.WriteFile(path, std::string(rng() % 200, 'v'));
    tree.SetModifiedTime(path, static_cast<std::time_t>(315532800 + rng() % 1500000000));
  }
}

// A disk: root files and `dirs` directories up to three levels deep, each with some files.
void MakeDisk(const support::TempTree& tree, const std::string& root, int dirs, int maxFiles, std::mt19937_64& rng) {
  tree.MakeDir(root);
  AddFiles(tree, root, maxFiles, rng);
  std::vector<std::string> made{root};
  for (int d = 0; d < dirs; ++d) {
    std::string parent = made[rng() % made.size()];
    if (std::count(parent.begin(), parent.end(), '/') > 3) parent = root;
    const std::string dir = parent + "/dir" + std::to_string(d) + (rng() % 4 == 0 ? ".old" : "");
    tree.MakeDir(dir);
    AddFiles(tree, dir, maxFiles, rng);
    made.push_back(dir);
  }
}

// ---- Files as the store would write them ------------------------------------------------

struct CatalogFiles {
  Bytes index;
  Bytes data;
  friend bool operator==(const CatalogFiles&, const CatalogFiles&) = default;
};

CatalogFiles FilesOf(const catalog::CatalogImage& image) {
  return CatalogFiles{catalog::EncodeIndexFile(image), catalog::EncodeDataFile(image)};
}

// What a load may change: the catalogue and its order.
struct LoadedState {
  CatalogFiles files;
  std::vector<std::int16_t> order;
  catalog::SortOrder kind = catalog::SortOrder::kUnsorted;
  friend bool operator==(const LoadedState&, const LoadedState&) = default;
};

std::vector<std::int16_t> OrderNow() {
  return std::vector<std::int16_t>(catalog::SortIndex.begin() + 1, catalog::SortIndex.begin() + 1 + catalog::SlotCount);
}

LoadedState TakeLoadedState() {
  return LoadedState{FilesOf(catalog::TakeCatalogImage()), OrderNow(), catalog::SortKind};
}

// The bytes of a DOS file ("C:\CATALOG\CAT.DAT"), or none when it cannot be read.
std::optional<Bytes> ReadDosFile(const std::string& dosPath) {
  const dos::Resolved resolved = dos::CurrentHost().Resolve(dosPath, dos::Want::Entry);
  if (resolved.code != 0 || !resolved.exists) return std::nullopt;
  std::ifstream in(resolved.hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool KeepsSortState() { return settings::config.AutoLoad == 'B' || settings::config.AutoLoad == 'S'; }

// ---- The run ------------------------------------------------------------------------------

struct StopRun {
  std::string why;
};

// The terminal and the checks at once: it sees every screen, types every key, and checks the
// program's state each time the main menu waits for a choice.
class RandomKeyRun : public platform::Terminal {
 public:
  // changeDisk, called now and then between commands, changes one of the disks.
  RandomKeyRun(std::uint64_t seed, long budget, std::function<void(std::mt19937_64&)> changeDisk)
      : rng_(seed), seed_(seed), budget_(budget), changeDisk_(std::move(changeDisk)) {}

  long KeysTyped() const { return keys_; }
  bool BudgetSpent() const { return keys_ >= budget_; }
  // How often the newer keys were reached: I in a browser, a search of long names, and the
  // most slots that held host names at once.
  long HostLineKeys() const { return hostLineKeys_; }
  long LongNameSearches() const { return longNameSearches_; }
  int MostExtras() const { return maxExtras_; }
  std::string Summary() const;

  // Before each start of the program: the catalogue as it stands (empty).
  void Started() {
    ++starts_;
    lastChoice_ = kStart;
    before_ = TakeLoadedState();
  }
  // After the program left: the checks of a finished command.
  void Left() { CheckAfterCommand(); }
  [[noreturn]] void Fail(const std::string& what) const;

  void Present(const platform::ScreenImage& cells, const platform::CursorState& cursor) override {
    cells_ = cells;
    cursor_ = cursor;
    screenText_.clear();
  }
  bool KeyWaiting() override {
    if (!leaving_ && !typedAhead_) typedAhead_ = Chance(3);
    return typedAhead_;
  }
  keys::KeyPress ReadKey() override;
  void Sound(int) override {}
  void Silence() override {}
  void Pause(int) override {}

 private:
  static constexpr int kStart = -1;

  bool Chance(unsigned percent) { return rng_() % 100 < percent; }
  static std::size_t ChoiceIndex(int choice) {
    return choice == keys::kEscape ? 10 : static_cast<std::size_t>(choice - '0');
  }
  const std::string& ScreenText() const;
  std::string_view Row(int row) const;
  bool ScreenShows(std::string_view text) const;
  bool AtMainMenu() const;
  keys::KeyPress MenuKey();
  keys::KeyPress LeavingKey();
  keys::KeyPress ContextKey();
  keys::KeyPress RandomKey();
  keys::KeyPress BrowserKey();
  keys::KeyPress SearchKey();
  void CheckBeforeKey();
  void CheckAfterCommand();
  void CheckSave();
  void CheckLoad();
  std::string CatalogBase() const;
  std::string CatalogKey(const std::string& base) const;

  std::mt19937_64 rng_;
  std::uint64_t seed_;
  long budget_;
  std::function<void(std::mt19937_64&)> changeDisk_;
  long keys_ = 0;
  bool leaving_ = false;
  bool typedAhead_ = false;
  platform::ScreenImage cells_{};
  platform::CursorState cursor_;
  mutable std::string screenText_;  // ScreenText of cells_, empty until asked for

  int lastChoice_ = kStart;
  LoadedState before_;
  bool savedBefore_ = false;
  std::map<std::string, CatalogFiles> lastSaved_;  // by CatalogKey: what the checked saves wrote
  std::array<long, 11> choices_{};                 // '0'..'9', then ESC
  std::array<long, 11> changed_{};                 // of those, the ones that changed the catalogue or its order
  long starts_ = 0, diskChanges_ = 0, menuChecks_ = 0, savesChecked_ = 0, loadsChecked_ = 0, roundTrips_ = 0,
       unchecked_ = 0, hostLineKeys_ = 0, longNameSearches_ = 0, keysChecked_ = 0, keysInOpenVolume_ = 0;
  int maxSlots_ = 0, maxVolumes_ = 0, maxExtras_ = 0;
};

// The screen as text, rows joined by line feeds, made once per presented screen.
const std::string& RandomKeyRun::ScreenText() const {
  if (!screenText_.empty()) return screenText_;
  for (int r = 0; r < platform::kScreenRows; ++r) {
    for (int c = 0; c < platform::kScreenColumns; ++c) {
      screenText_.push_back(static_cast<char>(cells_[static_cast<std::size_t>((r * 80 + c) * 2)]));
    }
    screenText_.push_back('\n');
  }
  return screenText_;
}

std::string_view RandomKeyRun::Row(int row) const {
  return std::string_view(ScreenText()).substr(static_cast<std::size_t>(row - 1) * 81, 80);
}

bool RandomKeyRun::ScreenShows(std::string_view text) const { return ScreenText().find(text) != std::string::npos; }

// The menu waits for its choice with the cursor after "Your choice" (window column 34, row 8).
bool RandomKeyRun::AtMainMenu() const {
  return cursor_.row == 13 && cursor_.column == 35 && Row(13).substr(21, 11) == "Your choice" &&
         Row(5).find("[ Main Menu ]") != std::string::npos;
}

void RandomKeyRun::Fail(const std::string& what) const {
  std::ostringstream out;
  out << what << "\n  seed " << seed_ << " (rerun: VEXA_SOAK_SEED=" << seed_ << " VEXA_SOAK_KEYS=" << budget_
      << "), key " << keys_ << ", last menu choice "
      << (lastChoice_ == kStart ? std::string("start") : std::string(1, static_cast<char>(lastChoice_))) << "\n"
      << platform::DumpScreen(cells_);
  throw StopRun{out.str()};
}

keys::KeyPress RandomKeyRun::ReadKey() {
  ++keys_;
  typedAhead_ = false;
  CheckBeforeKey();
  if (AtMainMenu()) {
    CheckAfterCommand();
    if (Chance(5)) {
      changeDisk_(rng_);
      ++diskChanges_;
    }
    return MenuKey();
  }
  if (keys_ > budget_ + kKeysToLeave) Fail("the program did not get back to its menu to leave");
  if (leaving_) return LeavingKey();
  return ContextKey();
}

// Keys that fit the screen most of the time, so that the run reaches deep into each command:
// the offered catalogue name taken, the reports menu and destination answered, the browser
// driven by its movement and action keys. Otherwise any key.
keys::KeyPress RandomKeyRun::ContextKey() {
  auto pickFrom = [this](std::string_view keys) {
    const auto c = static_cast<std::uint8_t>(keys[rng_() % keys.size()]);
    return keys::KeyPress{c, c == keys::kEscape ? keys::kScanEscape : keys::LetterScanCode(static_cast<char>(c))};
  };
  if (ScreenShows("Catalog to Load: ") && Chance(70)) return keys::KeyPress{keys::kEnter, keys::kScanEnter};
  if (cursor_.row == 13 && cursor_.column == 35 && Row(5).find("[ Reports ]") != std::string::npos && Chance(90)) {
    return pickFrom("1231230");
  }
  if (ScreenShows("Output to:  (S)creen") && Chance(90)) return pickFrom("SPDSPD\x1B");
  if (ScreenShows("[ SEARCH ]")) return SearchKey();
  if (ScreenShows("[ EDIT COMMENTS ]") || ScreenShows("[ DISPLAY FILES ]") || ScreenShows("[ DELETE VOLUME ]") ||
      ScreenShows("[ SELECT VOLUME ]")) {
    return BrowserKey();
  }
  return RandomKey();
}

// In a browser: mostly its movement and action keys, I for the host line among them.
keys::KeyPress RandomKeyRun::BrowserKey() {
  constexpr std::array<std::uint8_t, 8> moves{keys::kUp,   keys::kDown, keys::kPgUp, keys::kPgDn,
                                              keys::kHome, keys::kEnd,  keys::kLeft, keys::kRight};
  constexpr std::string_view actions = "ECMSFNLDVYIecmsfnldvyiII";
  const unsigned roll = static_cast<unsigned>(rng_() % 100);
  if (roll < 40) return keys::KeyPress{0, moves[rng_() % moves.size()]};
  if (roll < 75) {
    const auto c = static_cast<std::uint8_t>(actions[rng_() % actions.size()]);
    if (c == 'I' || c == 'i') ++hostLineKeys_;
    return keys::KeyPress{c, keys::LetterScanCode(static_cast<char>(c))};
  }
  if (roll < 78) return keys::KeyPress{keys::kEnter, keys::kScanEnter};
  if (roll < 81) return keys::KeyPress{keys::kEscape, keys::kScanEscape};
  return RandomKey();
}

// In the search box: the kind (long names, when offered, as often as the other two together),
// then a short pattern of letters and wildcards ended by Enter.
keys::KeyPress RandomKeyRun::SearchKey() {
  if (ScreenShows("Enter Search String:")) {
    constexpr std::string_view pattern = "AEIORST*?.\\+";
    if (Chance(25)) return keys::KeyPress{keys::kEnter, keys::kScanEnter};
    if (Chance(85)) {
      const auto c = static_cast<std::uint8_t>(pattern[rng_() % pattern.size()]);
      return keys::KeyPress{c, keys::LetterScanCode(static_cast<char>(c))};
    }
    return RandomKey();
  }
  if (!Chance(90)) return RandomKey();
  const bool offered = ScreenShows("3) Long names");
  const std::string_view kinds = offered ? "1233\x1B" : "12\x1B";
  const auto c = static_cast<std::uint8_t>(kinds[rng_() % kinds.size()]);
  if (c == '3') ++longNameSearches_;
  return keys::KeyPress{c, c == keys::kEscape ? keys::kScanEscape : keys::DigitScanCode(static_cast<char>(c))};
}

// Whatever screen waits for the key, the catalogue keeps its invariants, unless a volume is being
// read into it (its entries past SlotCount until it is closed); and the host names in memory are
// counted.
void RandomKeyRun::CheckBeforeKey() {
  if (catalog::CurrentSlot != catalog::SlotCount || catalog::CurrentVolume != catalog::VolumeCount) {
    ++keysInOpenVolume_;
    return;
  }
  ++keysChecked_;
  if (const auto broken = catalog::CheckCatalog(); !broken.empty()) {
    Fail("the catalogue breaks its invariants at a key:\n" + catalog::JoinViolations(broken) + support::DumpCatalog());
  }
  int extras = 0;
  for (int s = 1; s <= catalog::SlotCount; ++s) extras += catalog::SlotTable[static_cast<std::size_t>(s)].extra != nullptr;
  maxExtras_ = std::max(maxExtras_, extras);
}

// A weighted menu choice; once the budget is spent, "0" to leave.
keys::KeyPress RandomKeyRun::MenuKey() {
  std::uint8_t choice = '0';
  if (BudgetSpent()) {
    leaving_ = true;
  } else {
    // Weights of '0'..'9' and ESC: cataloguing, saving and loading most, leaving rarely.
    constexpr std::array<unsigned, 11> weights{1, 10, 14, 8, 12, 5, 14, 8, 10, 4, 1};
    unsigned pick = static_cast<unsigned>(rng_() % std::accumulate(weights.begin(), weights.end(), 0u));
    std::size_t i = 0;
    while (pick >= weights[i]) pick -= weights[i++];
    choice = i == 10 ? keys::kEscape : static_cast<std::uint8_t>('0' + i);
  }
  ++choices_[ChoiceIndex(choice)];
  lastChoice_ = choice;
  before_ = TakeLoadedState();
  savedBefore_ = catalog::CatalogSaved && !catalog::DataInMemory;
  return keys::KeyPress{choice,
                        choice == keys::kEscape ? keys::kScanEscape : keys::DigitScanCode(static_cast<char>(choice))};
}

// Keys that get out of any screen: no to the save question, ESC, Enter, "0".
keys::KeyPress RandomKeyRun::LeavingKey() {
  if (ScreenShows("Press Y to save, N for no save")) return keys::KeyPress{'N', keys::LetterScanCode('N')};
  constexpr std::array<keys::KeyPress, 5> cycle{{{keys::kEscape, keys::kScanEscape},
                                                 {keys::kEnter, keys::kScanEnter},
                                                 {'n', 0x31},
                                                 {'0', 0x0B},
                                                 {' ', keys::kScanSpace}}};
  return cycle[static_cast<std::size_t>(keys_) % cycle.size()];
}

// One key of the mix a user might press anywhere: text, answers, digits, Enter and ESC,
// cursor and function keys, Alt and Ctrl combinations, and the odd byte above 127.
keys::KeyPress RandomKeyRun::RandomKey() {
  constexpr std::string_view text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .\\:*?-_";
  constexpr std::string_view answers = "YNynYN";
  constexpr std::array<std::uint8_t, 20> extended{keys::kUp,  keys::kDown, keys::kLeft, keys::kRight, keys::kHome,
                                                  keys::kEnd, keys::kPgUp, keys::kPgDn, keys::kIns,   keys::kDel,
                                                  keys::kF1,  keys::kF2,   keys::kF3,   keys::kF4,    keys::kF5,
                                                  keys::kF6,  keys::kF7,   keys::kF8,   keys::kF9,    keys::kF10};
  const unsigned roll = static_cast<unsigned>(rng_() % 100);
  auto ch = [](std::uint8_t c) { return keys::KeyPress{c, keys::LetterScanCode(static_cast<char>(c))}; };
  if (roll < 26) return ch(static_cast<std::uint8_t>(text[rng_() % text.size()]));
  if (roll < 36) return ch(static_cast<std::uint8_t>(answers[rng_() % answers.size()]));
  if (roll < 44) return ch(static_cast<std::uint8_t>('0' + rng_() % 10));
  if (roll < 56) return keys::KeyPress{keys::kEnter, keys::kScanEnter};
  if (roll < 65) return keys::KeyPress{keys::kEscape, keys::kScanEscape};
  if (roll < 85) return keys::KeyPress{0, extended[rng_() % extended.size()]};
  if (roll < 90)
    return Chance(70) ? keys::KeyPress{keys::kBackspace, keys::kScanBackspace}
                      : keys::KeyPress{keys::kTab, keys::kScanTab};
  if (roll < 94) return keys::KeyPress{0, keys::LetterScanCode(static_cast<char>('A' + rng_() % 26))};
  if (roll < 97) return keys::KeyPress{static_cast<std::uint8_t>(1 + rng_() % 26), 0};
  return keys::KeyPress{static_cast<std::uint8_t>(128 + rng_() % 128), 0};
}

// "C:\CATALOG\CAT" for the configured catalogue, or "" when the checks cannot tell where its
// files are: a path that is not absolute (it depends on the directory current at the time) or
// a name that is a path itself.
std::string RandomKeyRun::CatalogBase() const {
  const std::string& path = settings::config.CatalogPath;
  const std::string& name = settings::config.CatalogName;
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return "";
  if (name.empty() || name.find_first_of("\\:") != std::string::npos) return "";
  return path + (path.back() == '\\' ? "" : "\\") + name;
}

// The catalogue's data file as the host names it, so that names spelt differently but meaning
// the same files ("cat" and "CAT", "C:\CATALOG\" and "C:\CATALOG") are one key.
std::string RandomKeyRun::CatalogKey(const std::string& base) const {
  if (base.empty()) return "";
  const dos::Resolved resolved = dos::CurrentHost().Resolve(base + ".DAT", dos::Want::NewEntry);
  return resolved.code == 0 ? dos::JoinHostPath(resolved.hostDirectory, resolved.dosName) : "";
}

void RandomKeyRun::CheckAfterCommand() {
  ++menuChecks_;
  if (const int pending = dos::PendingIoResult(); pending != 0) {
    Fail("an I/O result " + std::to_string(pending) + " was left pending after the command");
  }
  if (const auto broken = catalog::CheckCatalogAtRest(); !broken.empty()) {
    Fail("the catalogue breaks its invariants:\n" + catalog::JoinViolations(broken) + support::DumpCatalog());
  }
  if (lastChoice_ != kStart && TakeLoadedState() != before_) ++changed_[ChoiceIndex(lastChoice_)];
  maxSlots_ = std::max(maxSlots_, catalog::SlotCount);
  maxVolumes_ = std::max(maxVolumes_, catalog::VolumeCount);
  if (lastChoice_ == '4') CheckSave();
  if (lastChoice_ == '1' || lastChoice_ == kStart) CheckLoad();
  // A save from the exit question is not told apart from a failed one: forget what is known.
  if (lastChoice_ == '0' || lastChoice_ == keys::kEscape) lastSaved_.erase(CatalogKey(CatalogBase()));
}

// A save that completed wrote exactly the catalogue in memory, and its order with "B" or "S".
void RandomKeyRun::CheckSave() {
  const bool savedNow = catalog::CatalogSaved && !catalog::DataInMemory;
  const std::string base = CatalogBase();
  if (savedBefore_ || !savedNow || catalog::SlotCount == 0 || base.empty()) {
    if (savedNow && catalog::SlotCount > 0) lastSaved_.erase(CatalogKey(base));
    ++unchecked_;
    return;
  }
  const std::optional<Bytes> index = ReadDosFile(base + ".IND");
  const std::optional<Bytes> data = ReadDosFile(base + ".DAT");
  if (!index || !data) Fail("a completed save left no files at " + base);
  const CatalogFiles written{*index, *data};
  if (written != before_.files || written != FilesOf(catalog::TakeCatalogImage())) {
    Fail("the saved files are not the catalogue in memory: " + base);
  }
  if (KeepsSortState()) {
    const std::optional<Bytes> sort = ReadDosFile(base + ".SRT");
    std::array<std::int16_t, catalog::kClassicSlots + 1> order{};
    catalog::SortOrder kind = catalog::SortOrder::kUnsorted;
    if (!sort || catalog::DecodeSortState(*sort, catalog::SlotCount, order, kind) != catalog::SortStateOutcome::kUsed ||
        !std::equal(order.begin() + 1, order.begin() + 1 + catalog::SlotCount, catalog::SortIndex.begin() + 1) ||
        kind != catalog::SortKind) {
      Fail("the saved sort state is not the order in memory: " + base);
    }
  }
  lastSaved_[CatalogKey(base)] = written;
  ++savesChecked_;
}

// A load that changed anything holds exactly the files it read, in their sort state's order
// ("B" or "S", when that state fits) or in slot order; and what a checked save wrote comes back.
void RandomKeyRun::CheckLoad() {
  const LoadedState now = TakeLoadedState();
  if (now == before_) return;
  const std::string base = CatalogBase();
  if (base.empty()) {
    ++unchecked_;
    return;
  }
  const std::optional<Bytes> index = ReadDosFile(base + ".IND");
  const std::optional<Bytes> data = ReadDosFile(base + ".DAT");
  catalog::CatalogImage image;
  if (!index || !data || !catalog::DecodeCatalog(*index, *data, image).ok) {
    Fail("a load changed the catalogue but its files do not load: " + base);
  }
  if (FilesOf(image) != now.files) Fail("the loaded catalogue is not the one in its files: " + base);
  if (const auto saved = lastSaved_.find(CatalogKey(base)); saved != lastSaved_.end()) {
    if (saved->second != now.files) Fail("the loaded catalogue is not the one saved: " + base);
    ++roundTrips_;
  }
  std::array<std::int16_t, catalog::kClassicSlots + 1> order{};
  for (int i = 1; i <= catalog::SlotCount; ++i) order[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  catalog::SortOrder kind = catalog::SortOrder::kUnsorted;
  if (KeepsSortState()) {
    if (const std::optional<Bytes> sort = ReadDosFile(base + ".SRT")) {
      catalog::DecodeSortState(*sort, catalog::SlotCount, order, kind);
    }
  }
  if (!std::equal(order.begin() + 1, order.begin() + 1 + catalog::SlotCount, now.order.begin()) || kind != now.kind) {
    Fail("the loaded order is not the one its sort state (or slot order) gives: " + base);
  }
  if (!catalog::DataInMemory) Fail("a load left DataInMemory clear");
  ++loadsChecked_;
}

std::string RandomKeyRun::Summary() const {
  std::ostringstream out;
  out << "random keys: seed " << seed_ << ", " << keys_ << " keys (" << keysChecked_ << " after the checker, "
      << keysInOpenVolume_ << " while a volume was read), " << starts_ << " starts, " << menuChecks_
      << " commands checked, " << diskChanges_ << " disk changes; choices";
  for (int c = 0; c <= 9; ++c) out << " " << c << ":" << choices_[static_cast<std::size_t>(c)];
  out << " ESC:" << choices_[10] << "; changing the catalogue";
  for (int c = 0; c <= 9; ++c) out << " " << c << ":" << changed_[static_cast<std::size_t>(c)];
  out << "; saves checked " << savesChecked_ << ", loads checked " << loadsChecked_ << " (" << roundTrips_
      << " of a checked save), unchecked " << unchecked_ << "; at most " << maxSlots_ << " slots, " << maxVolumes_
      << " volumes, " << maxExtras_ << " with host names; I in a browser " << hostLineKeys_
      << ", long-name searches " << longNameSearches_;
  return out.str();
}

// ---- The test -----------------------------------------------------------------------------

// A limits profile the run is made in, and its name. Another profile is one more line of the table.
struct Profile {
  const char* name;
  catalog::LimitsProfile limits;
};
void PrintTo(const Profile& profile, std::ostream* out) { *out << profile.name; }
constexpr Profile kProfiles[] = {{"classic", catalog::LimitsProfile::kClassic}, {"large", catalog::LimitsProfile::kLarge}};

class RandomKeys : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override { support::ResetCatalogForTest(); }
  void TearDown() override {
    crt::AttachTerminal(nullptr);
    console::ResetColourState();
    console::ResetFrameState();
    console::ResetScreenBufferState();
    support::ResetCatalogForTest();
    settings::ResetSettingsState();
  }

  // Five drives: C the start-up directory (and the catalogues), the others disks to catalogue,
  // one without a label and one with more directories than a walk takes.
  void MakeDisks(std::mt19937_64& rng) {
    MakeDisk(tree, "a", 6, 5, rng);
    MakeDisk(tree, "b", 3, 4, rng);
    MakeDisk(tree, "d", 55, 1, rng);
    MakeDisk(tree, "e", 12, 6, rng);
    tree.MakeDir("c");
    tree.WriteFile("a/.vexa-label", "SOAK A\n");
    tree.WriteFile("d/.vexa-label", "MANY DIRS\n");
    tree.WriteFile("e/.vexa-label", "ARCHIVE\n");
    dos::HostOptions options = tree.Options("A={T}/a;B={T}/b;C={T}/c;D={T}/d;E={T}/e", "{T}/c");
    options.fixedDate = dos::DosDate{2026, 1, 1, 4};
    options.lptTargets = {tree.Path("LPT1.OUT"), tree.Path("LPT2.OUT"), tree.Path("LPT3.OUT")};
    options.comTargets = {tree.Path("COM1.OUT"), tree.Path("COM2.OUT")};
    host = std::make_unique<dos::ScopedHost>(options);
  }

  // One change to a disk other than C: a file added or removed, or a directory added.
  void ChangeDisk(std::mt19937_64& rng) {
    namespace fs = std::filesystem;
    const std::string disk = std::string(1, "abde"[rng() % 4]);
    std::vector<fs::path> dirs{tree.Path(disk)};
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree.Path(disk))) {
      if (e.is_directory()) dirs.push_back(e.path());
      if (e.is_regular_file() && e.path().filename() != ".vexa-label") files.push_back(e.path());
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    const fs::path dir = dirs[rng() % dirs.size()];
    switch (rng() % 3) {
      case 0:
        if (!files.empty()) fs::remove(files[rng() % files.size()]);
        break;
      case 1:
        std::ofstream(dir / ("new" + std::to_string(rng() % 1000) + ".txt")) << "new";
        break;
      default: {
        const fs::path sub = dir / ("sub" + std::to_string(rng() % 100));
        fs::create_directory(sub);
        std::ofstream(sub / "inner.c") << "x";
      }
    }
  }

  // A sound VEXA.CFG with a random auto-load letter and colour set (or, now and then, the one
  // the program itself last saved there).
  void WriteConfiguration(std::mt19937_64& rng) {
    if (tree.Exists("c/VEXA.CFG") && rng() % 3 == 0) return;
    const char autoLoad = "YSBN"[rng() % 4];
    tree.WriteFile("c/VEXA.CFG", std::string("C:\\CATALOG\r\nCAT\r\nB\r\n") + autoLoad + "\r\n2\r\n" +
                                     std::to_string(1 + rng() % 3) + "\r\n");
  }

  support::TempTree tree;
  std::unique_ptr<dos::ScopedHost> host;
};

TEST_P(RandomKeys, WholeProgramStaysSoundUnderARandomKeyStream) {
  const support::LimitsScope profile(GetParam().limits);
  const auto seed = static_cast<std::uint64_t>(EnvNumber("VEXA_SOAK_SEED", static_cast<long long>(kDefaultSeed)));
  const long keys = static_cast<long>(EnvNumber("VEXA_SOAK_KEYS", kDefaultKeys));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (VEXA_SOAK_SEED)");
  std::mt19937_64 setup(seed ^ 0x9E3779B97F4A7C15ull);
  MakeDisks(setup);
  RandomKeyRun run(seed, keys, [this](std::mt19937_64& rng) { ChangeDisk(rng); });
  crt::AttachTerminal(&run);
  try {
    while (!run.BudgetSpent()) {
      WriteConfiguration(setup);
      catalog::ResetCatalogState();
      shell::StartProgram();
      run.Started();
      EXPECT_EQ(shell::RunMainMenu(), 0);
      run.Left();
    }
  } catch (const StopRun& stop) {
    ADD_FAILURE() << stop.why;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the program threw: " << e.what() << "\n  seed " << seed << ", key " << run.KeysTyped();
  }
  std::cout << GetParam().name << " " << run.Summary() << std::endl;
  EXPECT_GE(run.KeysTyped(), keys);
  if (keys >= kDefaultKeys) {  // a run of the full length reaches the newer keys with host names in memory
    EXPECT_GT(run.MostExtras(), 0) << "no catalogue with host names was in memory";
    EXPECT_GT(run.HostLineKeys(), 0) << "I was never typed in a browser";
    EXPECT_GT(run.LongNameSearches(), 0) << "no search of long names";
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, RandomKeys, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<Profile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexa
