// Helpers for tests that need a catalogue: a reset of all catalogue state, volumes built the
// way the directory walk builds them, comments, and a readable dump of the slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/store.h"

namespace vexa::support {

// The classic profile, ResetHeapState then ResetCatalogState: an empty catalogue on a fresh
// heap of the default budget with no failure routine.
void ResetCatalogForTest();

// A packed DOS date-time from its parts (seconds are stored in 2-second steps).
std::int32_t PackDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

struct FileSpec {
  std::string name;
  std::int32_t size = 0;
  std::int32_t time = 0;
};

// A subdirectory as the walk sees it: its path below the root ("SRC\LIB") and its files.
struct DirSpec {
  std::string path;
  std::vector<FileSpec> files;
};

struct VolumeSpec {
  std::string label;
  std::int32_t freeKilobytes = 0;
  std::vector<FileSpec> rootFiles;
  std::vector<DirSpec> dirs;  // in the order the walk visits them (sorted paths)
};

// A volume of twins for tests of carrying comments: `rootFiles` root files, then each of `dirs`
// (a path may repeat) with 0..4 files, every name drawn from A, B and C.TXT by `next(n)`
// (0..n-1), so that names repeat within a directory and across directories of one path.
VolumeSpec TwinVolume(const char* label, int rootFiles, const std::vector<const char*>& dirs,
                      const std::function<std::uint32_t(std::uint32_t)>& next);

// Appends one volume as cataloguing a new disk does: the volume entry in the next slot, the
// root files chained from link 0, then each directory entry followed by its files, CloseVolume,
// slot order, CatalogSaved false, DataInMemory true. False when an entry could not be made
// (the entries made so far stay, and the volume is closed over them).
bool AddTestVolume(const VolumeSpec& volume);

// Attaches a new comment to a used slot. False when the slot is not used or the heap is full.
bool AttachTestComment(int slot, const std::string& text);

// One line per used slot (slot, kind, name, link, volume, dir path, comment) and the volume
// runs, for failure messages.
std::string DumpCatalog();

// A test fixture that starts and ends every case with a fresh catalogue, so no test sees
// another's records, budget or failure routine.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCatalogForTest(); }
  void TearDown() override { ResetCatalogForTest(); }
};

// Success when the invariant checker (CheckCatalogAtRest) finds nothing; otherwise the
// violations and the dump: EXPECT_TRUE(CatalogIsSound()).
::testing::AssertionResult CatalogIsSound();

}  // namespace vexa::support
