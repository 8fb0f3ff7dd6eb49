// The update's comments and kept names by host identity, against the rule taken literally: texts
// "F" + a file's host path or "D" + a directory's, the first fresh entry of each, slot by slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/entry_extra.h"
#include "catalog/store.h"
#include "scan/entry_identity.h"
#include "support/catalog_fixture.h"

namespace vexa {
namespace {

using namespace vexa::catalog;
using support::VolumeSpec;

CatalogSlot& At(int s) { return SlotTable[static_cast<std::size_t>(s)]; }

// The host path of each directory of slots first..last by its DirRef, from its entry's extra.
std::map<std::uint32_t, std::string> HostsOf(int first, int last) {
  std::map<std::uint32_t, std::string> hosts;
  for (int s = first; s <= last; ++s) {
    const CatalogSlot& slot = At(s);
    if (slot.dir == nullptr || !slot.extra || KindOf(*slot.file) != EntryKind::kDirectory) continue;
    if (!slot.extra->hostPath().empty()) hosts.emplace(slot.dir.index(), std::string(slot.extra->hostPath()));
  }
  return hosts;
}

// The directory an entry lies in, as a host path: "" in the root; none when unknown.
std::optional<std::string> ParentOf(const CatalogSlot& slot, const std::map<std::uint32_t, std::string>& hosts) {
  if (KindOf(*slot.file) == EntryKind::kDirectory) {
    const std::string path(slot.extra->hostPath());
    return path.rfind('/') == std::string::npos ? "" : path.substr(0, path.rfind('/'));
  }
  if (slot.dir == nullptr) return std::string();
  const auto it = hosts.find(slot.dir.index());
  if (it == hosts.end()) return std::nullopt;
  return it->second;
}

// The literal identity text of an entry; none for volume entries and entries not known by host.
std::optional<std::string> IdentityOf(int s, const std::map<std::uint32_t, std::string>& hosts) {
  const CatalogSlot& slot = At(s);
  if (!slot.extra || slot.extra->hostName().empty()) return std::nullopt;
  const EntryKind kind = KindOf(*slot.file);
  if (kind == EntryKind::kVolume) return std::nullopt;
  if (kind == EntryKind::kDirectory) {
    if (slot.extra->hostPath().empty()) return std::nullopt;
    return "D" + std::string(slot.extra->hostPath());
  }
  const std::optional<std::string> parent = ParentOf(slot, hosts);
  if (!parent) return std::nullopt;
  const std::string name(slot.extra->hostName());
  return "F" + (parent->empty() ? name : *parent + "/" + name);
}

std::string ShortOf(int s) {
  return At(s).file->name.str() + "|" + (At(s).dir != nullptr ? At(s).dir->path.str() : "");
}

// Two volumes of the same shape, OLD and FRESH, whose entries get host names and directory host
// paths from small pools (twins, paths shared by two directories, a file at the root and in a
// folder of the same name, entries with no extra, a directory without its path), and comments.
class HostCarry : public ::testing::Test {
 protected:
  std::uint32_t seed_ = 2024;
  std::uint32_t Next(std::uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % n;
  }
  VolumeSpec MakeVolume(const char* label) {
    return support::TwinVolume(label, 5, {"D", "E", "F"}, [this](std::uint32_t n) { return Next(n); });
  }
  // Extras on most entries of slots first..last.
  void GiveHosts(int first, int last) {
    static const char* const kHostNames[] = {"x", "y", "Sub", "long name.txt"};
    static const char* const kPaths[] = {"Sub", "Sub", "Other/Deep", "", "Other"};
    for (int s = first; s <= last; ++s) {
      if (Next(6) == 0) continue;  // no extra
      EntryExtra extra;
      extra.hostName = kHostNames[Next(4)];
      if (KindOf(*At(s).file) == EntryKind::kDirectory) {
        extra.hostPath = kPaths[Next(5)];
        extra.shortName = Next(2) == 0 ? "" : "S" + std::to_string(s);
      }
      At(s).extra = ExtraRef(std::move(extra));
    }
  }
};

TEST_F(HostCarry, EachCommentGoesWhereTheLiteralRuleSendsIt) {
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume(MakeVolume("OLD")));
    ASSERT_TRUE(support::AddTestVolume(MakeVolume("FRESH")));
    const int first = VolumeTable[1].firstSlot + 1, last = VolumeTable[1].lastSlot;
    const int fresh = VolumeTable[2].firstSlot + 1, freshLast = VolumeTable[2].lastSlot;
    GiveHosts(first, last);
    GiveHosts(fresh, freshLast);
    std::vector<std::string> expected(static_cast<std::size_t>(SlotCount) + 1);
    for (int s = 2; s <= SlotCount; ++s) {
      if (s == fresh - 1 || Next(s < fresh ? 2 : 5) != 0) continue;
      ASSERT_TRUE(support::AttachTestComment(s, "c" + std::to_string(s)));
      expected[static_cast<std::size_t>(s)] = "c" + std::to_string(s);
    }
    const auto oldHosts = HostsOf(first, last), freshHosts = HostsOf(fresh, freshLast);
    bool freshKnown = false;
    for (int j = fresh; j <= freshLast; ++j) freshKnown = freshKnown || IdentityOf(j, freshHosts).has_value();
    for (int i = first; i <= last; ++i) {
      if (expected[static_cast<std::size_t>(i)].empty()) continue;
      const std::optional<std::string> identity = freshKnown ? IdentityOf(i, oldHosts) : std::nullopt;
      int to = 0;
      for (int j = fresh; j <= freshLast && to == 0; ++j) {
        if (identity) {
          if (IdentityOf(j, freshHosts) != identity) continue;
          to = expected[static_cast<std::size_t>(j)].empty() ? j : -1;  // the first of that identity, or none
        } else if (expected[static_cast<std::size_t>(j)].empty() && ShortOf(j) == ShortOf(i)) {
          to = j;
        }
      }
      if (to <= 0) continue;
      expected[static_cast<std::size_t>(to)] = expected[static_cast<std::size_t>(i)];
      expected[static_cast<std::size_t>(i)].clear();
    }
    scan::CarryComments(first, last, fresh, freshLast);
    for (int s = 1; s <= SlotCount; ++s) {
      EXPECT_EQ(At(s).comment != nullptr ? At(s).comment->text.str() : "", expected[static_cast<std::size_t>(s)])
          << "slot " << s << " " << ShortOf(s) << " " << IdentityOf(s, s < fresh ? oldHosts : freshHosts).value_or("-");
    }
  }
}

// The names kept for the fresh reading: under each directory's host path, each host name's 8.3
// name (a directory's own from its extra), the last entry of a name deciding.
TEST_F(HostCarry, KeptNamesAreEveryKnownEntryUnderItsDirectorysHostPath) {
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume(MakeVolume("OLD")));
    const int first = VolumeTable[1].firstSlot + 1, last = VolumeTable[1].lastSlot;
    GiveHosts(first, last);
    const auto hosts = HostsOf(first, last);
    std::map<std::string, std::map<std::string, std::string>> expected;
    for (int s = first; s <= last; ++s) {
      const CatalogSlot& slot = At(s);
      if (!slot.extra || slot.extra->hostName().empty()) continue;
      const bool directory = KindOf(*slot.file) == EntryKind::kDirectory;
      if (directory && slot.extra->shortName().empty()) continue;
      const std::optional<std::string> parent = ParentOf(slot, hosts);
      if (!parent) continue;
      expected[*parent][std::string(slot.extra->hostName())] =
          directory ? std::string(slot.extra->shortName()) : slot.file->name.str();
    }
    const scan::KeptShortNames kept = scan::KeptNamesOfRun(first, last);
    std::map<std::string, std::map<std::string, std::string>> got;
    for (const auto& [parent, names] : kept) got[parent].insert(names.begin(), names.end());
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace vexa
