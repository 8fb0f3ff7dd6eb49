// Shared by the browser's screen tests: a fresh catalogue and console per case, catalogues of
// several pages, and a check that the list on screen is the visible entries in order with the
// highlight on the entry the position text names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browser.h"
#include "browse/entry_actions.h"
#include "browse/patterns.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "support/catalog_fixture.h"
#include "support/screen_test.h"

namespace vexa::browsetest {

class BrowserTest : public support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    support::ResetCatalogForTest();
    ResetBrowseState();
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ResetBrowseState();
    ScreenTest::TearDown();
  }
  static void ResetBrowseState() {
    browse::ResetSearchState();
    browse::ResetSelectionState();
  }

  // Runs the browser in a mode on the typed keys; they must all be used.
  void Browse(int mode, std::string_view keys) {
    term.Type(keys);
    browse::BrowseCatalog(mode);
    EXPECT_TRUE(term.ScriptDone()) << term.KeysLeft() << " keys left\n" << Dump();
  }
};

constexpr std::int32_t kJuly4th1988 = (8 << 25) | (7 << 21) | (4 << 16);

// A volume as the walk builds it: `rootFiles` files in the root, then `dirs` directories of
// `filesPerDir` files each. Names differ from volume to volume (by the label's last character).
inline support::VolumeSpec MakeVolume(const std::string& label, int rootFiles, int dirs, int filesPerDir) {
  support::VolumeSpec volume{label, 100 + static_cast<int>(label.back()), {}, {}};
  int serial = 0;
  auto file = [&](const std::string& stem) {
    ++serial;
    return support::FileSpec{stem + label.substr(label.size() - 1) + std::to_string(serial) + ".DAT",
                             1000 * serial + static_cast<int>(label.back()), kJuly4th1988 + serial};
  };
  for (int i = 0; i < rootFiles; ++i) volume.rootFiles.push_back(file(i % 2 ? "R" : "Q"));
  for (int d = 0; d < dirs; ++d) {
    support::DirSpec dir{"DIR" + std::to_string(d), {}};
    for (int i = 0; i < filesPerDir; ++i) dir.files.push_back(file(i % 2 ? "F" : "G"));
    volume.dirs.push_back(dir);
  }
  return volume;
}

// The start of an entry's list line as the user reads it.
inline std::string EntryPrefix(int slot) {
  using namespace vexa::catalog;
  const CatalogSlot& s = SlotTable[static_cast<std::size_t>(slot)];
  switch (KindOf(*s.file)) {
    case EntryKind::kVolume:
      return "VOL -\x10 " + VolumeLabelOf(*s.file);
    case EntryKind::kDirectory:
      return "<DIR> \\" + s.dir->path.str() + " ";
    case EntryKind::kFile:
      break;
  }
  std::string name = s.file->name.str();
  name.resize(15, ' ');
  return name;
}

// The slots of the list in order: the catalogue in SortIndex order without directory entries
// while it is sorted, or the volume entries.
inline std::vector<int> ListedSlots(int mode) {
  using namespace vexa::catalog;
  std::vector<int> slots;
  if (mode >= 3) {
    for (int v = 1; v <= VolumeCount; ++v) slots.push_back(VolumeTable[static_cast<std::size_t>(v)].firstSlot);
    return slots;
  }
  for (int p = 1; p <= SlotCount; ++p) {
    const int slot = SortIndex[static_cast<std::size_t>(p)];
    if (SortKind != SortOrder::kUnsorted && KindOf(*SlotTable[static_cast<std::size_t>(slot)].file) == EntryKind::kDirectory)
      continue;
    slots.push_back(slot);
  }
  return slots;
}

// The slot the position text on row 1 names (0 when it names none).
inline int SlotAtShownPosition(const platform::ScreenImage& cells, int mode) {
  std::string digits;
  for (int c = 71; c <= 74; ++c) digits.push_back(static_cast<char>(cells[static_cast<std::size_t>((c - 1) * 2)]));
  const int position = std::stoi(digits);
  using namespace vexa::catalog;
  if (mode >= 3) return position >= 1 && position <= VolumeCount ? VolumeTable[static_cast<std::size_t>(position)].firstSlot : 0;
  return position >= 1 && position <= SlotCount ? SortIndex[static_cast<std::size_t>(position)] : 0;
}

// The list rows (1..22) whose cells carry the highlight bar's colours.
inline std::vector<int> HighlightedRows(const platform::ScreenImage& cells) {
  const console::RoleColours bar = console::RoleColour(console::kHighlightBarRole);
  const auto attribute = static_cast<std::uint8_t>(bar.background * 16 + bar.foreground);
  std::vector<int> rows;
  for (int r = 1; r <= 22; ++r) {
    bool all = true;
    for (int c = 2; c <= 79; ++c) all = all && cells[static_cast<std::size_t>((r * 80 + c - 1) * 2 + 1)] == attribute;
    if (all) rows.push_back(r);
  }
  return rows;
}

inline std::string ListRowText(const platform::ScreenImage& cells, int row) {
  std::string text;
  for (int c = 2; c <= 79; ++c) text.push_back(static_cast<char>(cells[static_cast<std::size_t>((row * 80 + c - 1) * 2)]));
  return text;
}

// Success when exactly one row is highlighted, it shows the entry the position text names, and
// the rows above and below show the neighbouring entries of the list in order (blank past its ends).
inline ::testing::AssertionResult PageShowsCurrentEntry(const platform::ScreenImage& cells, int mode) {
  const std::vector<int> rows = HighlightedRows(cells);
  if (rows.size() != 1) return ::testing::AssertionFailure() << rows.size() << " highlighted rows\n" << platform::DumpScreen(cells);
  const std::vector<int> listed = ListedSlots(mode);
  const int current = SlotAtShownPosition(cells, mode);
  int index = -1;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] == current) index = static_cast<int>(i);
  }
  if (index < 0) return ::testing::AssertionFailure() << "the current entry (slot " << current << ") has no line\n" << platform::DumpScreen(cells);
  for (int r = 1; r <= 22; ++r) {
    const int i = index + (r - rows[0]);
    const std::string text = ListRowText(cells, r);
    const std::string expected = (i >= 0 && i < static_cast<int>(listed.size())) ? EntryPrefix(listed[static_cast<std::size_t>(i)]) : std::string(78, ' ');
    if (text.compare(0, expected.size(), expected) != 0) {
      return ::testing::AssertionFailure() << "list row " << r << " (highlight on row " << rows[0] << ") shows \"" << text
                                           << "\", expected it to start with \"" << expected << "\"\n"
                                           << platform::DumpScreen(cells);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vexa::browsetest
