// The catalogue invariant checker: one pass per rule over the slot table, the volume table and
// the sort index, collecting a readable line for every rule that does not hold.
#include "catalog/invariants.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalog/record_heap.h"
#include "catalog/records.h"
#include "catalog/store.h"

namespace vexa::catalog {
namespace {

// Each pass reads the global slot, volume and sort tables without changing them and adds its lines
// to one Report, so a broken rule in one pass does not hide what the next would find. The tables
// may be corrupt while they are read, so no pass relies on an earlier one having succeeded: the
// volume and chain passes test a slot with Readable before they follow its FileRec. CheckCatalog
// runs the passes in order and closes the list, and CheckCatalogAtRest adds the two cursor checks.
constexpr std::size_t kMaxListed = 100;

// Collects violations, stopping the list (not the count) at kMaxListed.
struct Report {
  std::vector<std::string> lines;
  std::size_t found = 0;
  void Add(std::string line) {
    // Counts before it compares, so the 100th line is stored and the 101st is only counted.
    if (++found <= kMaxListed) lines.push_back(std::move(line));
  }
  void Slot(int s, std::string_view what) { Add("slot " + std::to_string(s) + ": " + std::string(what)); }
};

// Does no range check: a negative s would turn into a huge index, so callers bound s first.
const CatalogSlot& At(int s) { return SlotTable[static_cast<std::size_t>(s)]; }

std::string Num(long long n) { return std::to_string(n); }

// The used range as far as it can be trusted: SlotCount clamped into the table.
int UsedSlots() { return std::clamp(SlotCount, 0, ActiveLimits().slots); }

// Rules 1 and 3 (slot and comment fields): used slots hold live records, unused ones nothing.
void CheckSlots(Report& report) {
  if (SlotCount < 0 || SlotCount > ActiveLimits().slots) {
    report.Add("SlotCount " + Num(SlotCount) + " outside 0.." + Num(ActiveLimits().slots));
  }
  // The raw SlotCount was reported above; the scan goes on with the clamped one. With 5000 in a
  // 4000-slot profile, slots 1..4000 are still checked.
  const int n = UsedSlots();
  std::unordered_set<FileRef> ownedFiles;
  std::unordered_set<CommentRef> ownedComments;
  // Walks the whole table, not just 1..n, because leftovers past the used range and in slot 0
  // break rule 1 too.
  for (int s = 0; s < static_cast<int>(SlotTable.size()); ++s) {
    const CatalogSlot& slot = At(s);
    if (s == 0 || s > n) {
      if (slot.file != nullptr || slot.dir != nullptr || slot.comment != nullptr)
        report.Slot(s, "unused slot holds a reference");
      if (slot.extra) report.Slot(s, "unused slot holds an extra");
      continue;
    }
    if (slot.file == nullptr) {
      report.Slot(s, "hole: used slot has no FileRec");
    } else if (!IsLiveRecord(slot.file)) {
      report.Slot(s, "file is not a live FileRec of the record heap");
    } else {
      if (!ownedFiles.insert(slot.file).second) report.Slot(s, "FileRec shared with another slot");
      // A record shared by slots 3 and 7 can name only one of them, so sharing shows up here as
      // well.
      if (slot.file->slot != s) report.Slot(s, "file.slot is " + Num(slot.file->slot));
    }
    // Sharing is not tested for dir: the slots of one directory all name the same DirRec.
    if (slot.dir != nullptr && !IsLiveRecord(slot.dir)) report.Slot(s, "dir is not a live DirRec");
    if (slot.comment != nullptr) {
      if (!IsLiveRecord(slot.comment)) {
        report.Slot(s, "comment is not a live CommentRec");
      } else {
        if (!ownedComments.insert(slot.comment).second) report.Slot(s, "CommentRec shared with another slot");
        if (slot.comment->slot != s) report.Slot(s, "comment.slot is " + Num(slot.comment->slot));
      }
    }
  }
}

// True when slot s holds a record the other checks may read.
bool Readable(int s) {
  // The range test must come first, since it keeps At inside the table.
  return s >= 1 && s <= UsedSlots() && IsLiveRecord(At(s).file);
}

// Rule 2 and the volume field of rule 3.
void CheckVolumes(Report& report) {
  const int n = UsedSlots();
  if (VolumeCount < 0 || VolumeCount > kMaxVolumes) {
    report.Add("VolumeCount " + Num(VolumeCount) + " outside 0..250");
    // The loop below indexes VolumeTable up to this count, so a bad count ends the pass.
    return;
  }
  // The first slot the next run must have. Runs 1..10 and 11..25 move it from 1 to 11 to 26, and
  // 26 - 1 must then equal SlotCount.
  int expectedFirst = 1;
  for (int v = 1; v <= VolumeCount; ++v) {
    const VolumeRun run = VolumeTable[static_cast<std::size_t>(v)];
    const std::string name = "volume run " + Num(v) + " (" + Num(run.firstSlot) + ".." + Num(run.lastSlot) + ")";
    if (run.firstSlot != expectedFirst)
      report.Add(name + ": runs not consecutive, expected first slot " + Num(expectedFirst));
    if (run.firstSlot < 1 || run.lastSlot < run.firstSlot || run.lastSlot > n) {
      report.Add(name + ": not a run of used slots");
      // Without a usable lastSlot there is no expected start for the next run, so the pass stops
      // here; a mere gap is reported and passed over.
      return;
    }
    for (int s = run.firstSlot; s <= run.lastSlot; ++s) {
      // CheckSlots has already reported such a slot.
      if (!Readable(s)) continue;
      const FileRec& rec = *At(s).file;
      const bool isVolumeEntry = KindOf(rec) == EntryKind::kVolume;
      if (s == run.firstSlot && !isVolumeEntry)
        report.Slot(s, "first slot of volume " + Num(v) + " is not a volume entry");
      if (s != run.firstSlot && isVolumeEntry) report.Slot(s, "volume entry inside the run of volume " + Num(v));
      if (isVolumeEntry && (rec.link != 0 || At(s).dir != nullptr)) report.Slot(s, "volume entry with a link or a dir");
      if (rec.volume != v) report.Slot(s, "file.volume is " + Num(rec.volume) + ", its run is volume " + Num(v));
    }
    expectedFirst = run.lastSlot + 1;
  }
  // With no volumes expectedFirst is still 1, so an empty catalogue passes with SlotCount 0.
  if (expectedFirst - 1 != SlotCount) {
    report.Add("volume runs end at slot " + Num(expectedFirst - 1) + " but SlotCount is " + Num(SlotCount));
  }
}

// Rule 4 for one DirRec: the walk from lastSlot, against the slots that name it.
void CheckChain(Report& report, DirRef dir, const std::vector<int>& members) {
  const std::string name = "chain of DirRec \"" + dir->path.str() + "\"";
  const int head = dir->lastSlot;
  // Membership also proves that head is in range and readable, so the walk may start from it.
  if (std::find(members.begin(), members.end(), head) == members.end()) {
    report.Add(name + ": lastSlot " + Num(head) + " is not a member (newest member is slot " + Num(members.back()) +
               ")");
    return;
  }
  if (head != members.back())
    report.Add(name + ": lastSlot " + Num(head) + " is not the newest member " + Num(members.back()));
  std::size_t visited = 0;
  int j = head;
  while (true) {
    ++visited;
    const FileRec& rec = *At(j).file;
    if (rec.link == 0) break;
    const int next = rec.link;
    // Links must strictly fall, which guarantees that the walk ends even on a corrupt chain: 9, 6,
    // 4 is fine, but a link from 6 back to 9 stops it.
    if (next >= j || next < 1 || !Readable(next) || At(next).dir != dir) {
      report.Slot(j, name + ": broken chain, link " + Num(next) + " leaves the chain");
      return;
    }
    if (rec.volume != At(next).file->volume) report.Slot(j, name + ": chain crosses into another volume");
    j = next;
  }
  if (KindOf(*At(j).file) != EntryKind::kDirectory)
    report.Slot(j, name + ": chain ends at a slot that is not a directory entry");
  // Each step lands on a different member, so equal counts mean that all were visited. With
  // members 4, 6, 9 and lastSlot 6, the walk sees 2 of 3.
  if (visited != members.size()) {
    report.Add(name + ": broken chain, walk visits " + Num(static_cast<long long>(visited)) + " of " +
               Num(static_cast<long long>(members.size())) + " members");
  }
}

// Rules 4 and 5 over all slots.
void CheckChains(Report& report) {
  const int n = UsedSlots();
  std::unordered_map<DirRef, std::vector<int>> chains;
  // Keeps first-seen order, because the map's own order is unspecified and would shuffle the
  // report.
  std::vector<DirRef> order;
  std::unordered_map<int, int> rootStarts;  // volume -> root entries with link 0
  for (int s = 1; s <= n; ++s) {
    if (!Readable(s)) continue;
    const CatalogSlot& slot = At(s);
    const FileRec& rec = *slot.file;
    const EntryKind kind = KindOf(rec);
    if (kind == EntryKind::kDirectory && (slot.dir == nullptr || rec.link != 0))
      report.Slot(s, "directory entry without its DirRec or with a link");
    if (IsLiveRecord(slot.dir)) {
      auto [it, added] = chains.try_emplace(slot.dir);
      if (added) order.push_back(slot.dir);
      it->second.push_back(s);
    } else if (slot.dir == nullptr && kind == EntryKind::kFile) {
      const int link = rec.link;
      if (link == 0) {
        // Testing for exactly 2 gives one line per volume, however many further root entries have
        // link 0.
        if (++rootStarts[rec.volume] == 2) report.Slot(s, "second root entry with link 0 in volume " + Num(rec.volume));
      } else if (link < 1 || link >= s || !Readable(link) || At(link).dir != nullptr ||
                 KindOf(*At(link).file) != EntryKind::kFile || At(link).file->volume != rec.volume) {
        report.Slot(s, "broken root chain, link " + Num(link) + " is not an earlier root entry of its volume");
      }
    }
  }
  // Runs after the slot loop, when every member list is complete.
  for (const DirRef dir : order) CheckChain(report, dir, chains[dir]);
}

// Rule 7 and the sort letter.
void CheckSortIndex(Report& report) {
  const int n = UsedSlots();
  // One element more than n, so that slot numbers index it directly.
  std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
  for (int i = 1; i <= n; ++i) {
    const int s = SortIndex[static_cast<std::size_t>(i)];
    if (s < 1 || s > n) {
      report.Add("sort index not a permutation: position " + Num(i) + " holds " + Num(s));
    } else if (seen[static_cast<std::size_t>(s)]) {
      // A missing slot needs no test of its own: n positions without a repeat or a stray value
      // cover all n slots. For n = 3, the order 2, 3, 2 reports slot 2 and thereby betrays the
      // missing 1.
      report.Add("sort index not a permutation: slot " + Num(s) + " appears twice");
    } else {
      seen[static_cast<std::size_t>(s)] = true;
    }
  }
  constexpr std::string_view kLetters = "UNDSV";
  if (kLetters.find(static_cast<char>(SortKind)) == std::string_view::npos) {
    report.Add("SortKind is not one of U N D S V");
  }
}

}  // namespace

std::vector<std::string> CheckCatalog() {
  Report report;
  CheckSlots(report);
  CheckVolumes(report);
  CheckChains(report);
  CheckSortIndex(report);
  // With 103 found, 100 lines are listed and this one says 3 more.
  if (report.found > kMaxListed)
    report.lines.push_back("... and " + Num(static_cast<long long>(report.found - kMaxListed)) + " more");
  return report.lines;
}

std::vector<std::string> CheckCatalogAtRest() {
  // The cursor lines are appended after the cap, so they appear even when the list is full.
  std::vector<std::string> lines = CheckCatalog();
  if (CurrentSlot != SlotCount)
    lines.push_back("CurrentSlot " + Num(CurrentSlot) + " is not SlotCount " + Num(SlotCount));
  if (CurrentVolume != VolumeCount) {
    lines.push_back("CurrentVolume " + Num(CurrentVolume) + " is not VolumeCount " + Num(VolumeCount));
  }
  return lines;
}

std::string JoinViolations(const std::vector<std::string>& violations) {
  std::string text;
  // Every line gets its line end, the last one too; an empty list gives an empty string.
  for (const std::string& line : violations) text += line + "\n";
  return text;
}

}  // namespace vexa::catalog
