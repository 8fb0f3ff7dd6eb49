// The invariant checker: silent on sound catalogues, and naming each kind of broken rule in a
// small two-volume catalogue damaged one way at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/invariants.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "support/catalog_fixture.h"

namespace vexa::catalog {
namespace {

// Builds a small catalogue in the global tables, breaks one rule at a time and checks that the
// invariant checker reports it. BuildSample fills SlotTable, VolumeTable and SortIndex with ten
// slots, and the tests then write to those tables directly, through Slot for the slot entries. In
// the table-driven test the order is reset, build, confirm that nothing is reported, damage, check
// again; a reported line can then be put down to the damage alone. The last test wrecks the tables
// wholesale to show that the report stays bounded.
class CatalogInvariants : public support::CatalogTest {
 protected:
  // Volume 1: slots 1-4 (volume entry, root R1.TXT, directory A with A1.TXT).
  // Volume 2: slots 5-10 (volume entry, root R2 and R3, directory B with B1, directory B\C).
  // Comments on the directory entries 3 and 8.
  static void BuildSample() {
    ASSERT_TRUE(support::AddTestVolume({"ONE", 1, {{"R1.TXT"}}, {{"A", {{"A1.TXT"}}}}}));
    ASSERT_TRUE(support::AddTestVolume({"TWO", 2, {{"R2.TXT"}, {"R3.TXT"}}, {{"B", {{"B1.TXT"}}}, {"B\\C", {}}}}));
    ASSERT_TRUE(support::AttachTestComment(3, "directory A"));
    ASSERT_TRUE(support::AttachTestComment(8, "directory B"));
    // The tests address slots by fixed number, so a change in how volumes are laid out has to stop
    // here instead of damaging the wrong slot later.
    ASSERT_EQ(SlotCount, 10);
  }
  // Gives a reference into the global table, so writes through it change the catalogue itself.
  // Numbers above SlotCount are used too: two cases plant leftovers in slot 11.
  static CatalogSlot& Slot(int s) { return SlotTable[static_cast<std::size_t>(s)]; }
};

TEST_F(CatalogInvariants, SoundCataloguesPass) {
  EXPECT_TRUE(CheckCatalogAtRest().empty()) << "empty catalogue";
  BuildSample();
  // Comparing the joined text with an empty string makes a failure print the violations
  // themselves.
  EXPECT_EQ(JoinViolations(CheckCatalogAtRest()), "") << support::DumpCatalog();
  SortIndex[1] = 10;
  SortIndex[10] = 1;  // any permutation is sound
  EXPECT_EQ(JoinViolations(CheckCatalogAtRest()), "");
}

TEST_F(CatalogInvariants, EachKindOfViolationIsNamed) {
  struct Case {
    const char* what;
    // Looks its slots up only when called, so it acts on the catalogue the loop has just rebuilt.
    std::function<void()> damage;
    const char* expected;  // part of one reported line
  };
  // Directory B shows how the chain cases work: lastSlot is 9, slot 9 links to 8, and the
  // directory entry 8 ends the walk. Giving slot 10 B's DirRec adds a member while lastSlot stays
  // 9, so the walk never reaches it. SortIndex[4] = 5 repeats a slot because position 5 already
  // holds 5.
  const Case cases[] = {
      {"a hole", [] { Slot(6).file = nullptr; }, "slot 6: hole"},
      {"a reference above SlotCount", [] { Slot(11).comment = Slot(8).comment; },
       "slot 11: unused slot holds a reference"},
      {"an extra above SlotCount", [] { Slot(11).extra = ExtraRef(EntryExtra{}); },
       "slot 11: unused slot holds an extra"},
      {"wrong slot field", [] { Slot(7).file->slot = 9; }, "slot 7: file.slot is 9"},
      {"wrong comment slot", [] { Slot(8).comment->slot = 3; }, "slot 8: comment.slot is 3"},
      {"wrong volume", [] { Slot(9).file->volume = 1; }, "slot 9: file.volume is 1, its run is volume 2"},
      {"chain link into another directory", [] { Slot(8).file->link = 4; }, "broken chain, link 4 leaves the chain"},
      {"chain link upwards", [] { Slot(4).file->link = 4; }, "broken chain"},
      {"member skipped by the chain", [] { Slot(10).dir = Slot(8).dir; }, "walk visits"},
      {"lastSlot not the newest", [] { Slot(8).dir->lastSlot = 8; }, "lastSlot 8 is not the newest member 9"},
      {"lastSlot outside the chain", [] { Slot(4).dir->lastSlot = 2; }, "lastSlot 2 is not a member"},
      {"chain ends at a file", [] { Slot(3).file->name = "A"; }, "chain ends at a slot that is not a directory entry"},
      {"chain crosses volumes",
       [] {
         // The three writes belong together: the walk then runs 6, 4, 3 from a matching lastSlot,
         // so the change of volume is what is wrong with that chain.
         Slot(6).dir = Slot(4).dir;  // R2.TXT of volume 2 chained onto directory A of volume 1
         Slot(6).file->link = 4;
         Slot(4).dir->lastSlot = 6;
       },
       "chain crosses into another volume"},
      {"broken root chain", [] { Slot(7).file->link = 5; }, "slot 7: broken root chain"},
      {"second root chain start", [] { Slot(7).file->link = 0; }, "second root entry with link 0"},
      {"sort index repeats a slot", [] { SortIndex[4] = 5; }, "slot 5 appears twice"},
      {"sort index outside the used slots", [] { SortIndex[2] = 11; }, "position 2 holds 11"},
      {"runs not consecutive", [] { VolumeTable[2].firstSlot = 6; }, "runs not consecutive, expected first slot 5"},
      {"last run short of SlotCount", [] { VolumeTable[2].lastSlot = 9; },
       "volume runs end at slot 9 but SlotCount is 10"},
      {"run not starting at a volume entry", [] { Slot(5).file->name = "X"; },
       "first slot of volume 2 is not a volume entry"},
      {"volume entry inside a run", [] { Slot(6).file->name = VolumeEntryName("X"); },
       "volume entry inside the run of volume 2"},
      {"directory entry without DirRec", [] { Slot(10).dir = nullptr; }, "slot 10: directory entry without its DirRec"},
      {"freed comment still referenced", [] { FreeRecord(Slot(3).comment); },
       "slot 3: comment is not a live CommentRec"},
      {"record shared by two slots", [] { Slot(7).file = Slot(6).file; }, "slot 7: FileRec shared with another slot"},
      {"record outside the heap", [] { Slot(2).file = FileRef::AtIndex(1000000); },
       "slot 2: file is not a live FileRec"},
      {"comment past its pool", [] { Slot(4).comment = CommentRef::AtIndex(70000); },
       "slot 4: comment is not a live CommentRec"},
      {"a freed comment's place reused",
       [] {
         // The new comment takes the freed place, so slot 3's old reference names a live record
         // again. A liveness check alone would pass it; the sharing with slot 2 gives it away.
         FreeRecord(Slot(3).comment);
         ASSERT_TRUE(support::AttachTestComment(2, "reuses the freed record"));
       },
       "slot 3: CommentRec shared with another slot"},
      {"freed DirRec still referenced", [] { FreeRecord(Slot(10).dir); }, "slot 10: dir is not a live DirRec"},
      {"CurrentSlot left behind", [] { CurrentSlot = 9; }, "CurrentSlot 9 is not SlotCount 10"},
      {"CurrentVolume left behind", [] { CurrentVolume = 1; }, "CurrentVolume 1 is not VolumeCount 2"},
      {"SlotCount out of range", [] { SlotCount = 4001; }, "SlotCount 4001 outside 0..4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's damage, which may have left counters or references unusable for
    // building.
    support::ResetCatalogForTest();
    BuildSample();
    ASSERT_TRUE(CheckCatalogAtRest().empty());
    c.damage();
    const std::vector<std::string> lines = CheckCatalogAtRest();
    bool named = false;
    // One fault can break several rules, so it is enough that some line contains the expected
    // text.
    for (const std::string& line : lines) named = named || line.find(c.expected) != std::string::npos;
    EXPECT_TRUE(named) << "expected a line with: " << c.expected << "\ngot:\n" << JoinViolations(lines);
  }
}

TEST_F(CatalogInvariants, ListIsBoundedOnAWreckedCatalogue) {
  BuildSample();
  for (int i = 1; i <= kClassicSlots; ++i) SortIndex[static_cast<std::size_t>(i)] = 0;
  SlotCount = kClassicSlots;  // every slot from 11 on is a hole
  const std::vector<std::string> lines = CheckCatalog();
  // 100 violations plus one closing line that stands for the rest. The assertion is fatal because
  // back() needs a non-empty list.
  ASSERT_EQ(lines.size(), 101u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines.back().rfind("... and ", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace vexa::catalog
