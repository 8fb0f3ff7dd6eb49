// A fixture for the cataloguing tests: a scripted screen, a fresh catalogue and settings, and a
// DOS host whose drive B (the scan drive) is a temporary directory the test fills as a disk,
// drive C the start-up directory (the catalogue directory is C:\CATALOG below it).
#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "support/screen_test.h"
#include "support/temp_tree.h"

namespace vexa::support {

// One used slot as the tests compare it: what the entry is, where it links, which directory
// record it shares (path and lastSlot) and its comment. Dates and sizes are left out.
struct SlotRow {
  int slot = 0;
  std::string name;  // "<VOL>" + label for a volume entry, "<DIR>" for a directory entry
  int link = 0;
  int volume = 0;
  std::string dir;  // the DirRec's path; "-" for none
  int dirLast = 0;
  std::string comment;
  friend bool operator==(const SlotRow&, const SlotRow&) = default;
};

// The used slots 1..SlotCount, checking on the way that each record's slot fields are its own.
std::vector<SlotRow> SnapshotCatalog();
// The rows as readable lines, for failure messages.
std::string FormatRows(const std::vector<SlotRow>& rows);
// How gtest prints one row.
void PrintTo(const SlotRow& row, std::ostream* out);

// The date the fixture's host gives (GetDate).
constexpr dos::DosDate kScanDate{1988, 7, 10, 0};

class ScanTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates entries below the disk's root: a path ending in "/" is a directory, any other a
  // file (its parents made too) holding `size` bytes.
  void MakeDisk(const std::vector<std::string_view>& entries, std::size_t size = 3) const;
  // Gives the disk a label file holding `label` and a line feed.
  void LabelDisk(std::string_view label) const;
  // The host path of a path below the disk's root.
  std::string DiskPath(std::string_view relative = "") const;
  // Makes a fresh host (drive B the disk, C the start-up directory), e.g. after the tree changed
  // in ways its name cache must not hide.
  void MakeHost();
  // Empties the disk (unreadable directories included) and makes a fresh host.
  void ClearDisk();

  TempTree tree;
  std::unique_ptr<dos::ScopedHost> host;
};

}  // namespace vexa::support
