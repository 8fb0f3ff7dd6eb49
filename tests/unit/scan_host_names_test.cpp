// What a walk keeps of the host beyond the 1988 records (long names, true sizes, full times,
// whole paths, a disk's UUID), and the update that keeps 8.3 names and comments with their files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalog/entry_extra.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "support/catalog_fixture.h"
#include "support/scan_fixture.h"

namespace vexa {
namespace {

using namespace vexa::catalog;

constexpr std::int64_t kFiveGiB = 5LL << 30;
const std::string kGrandma = "Letter to Grandma.docx";
const std::string kAunt = "Letter to Aunt.docx";

CatalogSlot& Slot(int s) { return SlotTable[static_cast<std::size_t>(s)]; }

// The host path of the entry in a slot below its volume's root, from the extras: a directory's
// own, or a file's name after its directory entry's path; "?" when the extras do not tell it.
std::string HostPathOf(int s) {
  const CatalogSlot& slot = Slot(s);
  if (!slot.extra) return "?";
  if (KindOf(*slot.file) == EntryKind::kDirectory) return std::string(slot.extra->hostPath()) + "/";
  if (slot.dir == nullptr) return std::string(slot.extra->hostName());
  for (int d = s; d >= 1; --d) {
    if (Slot(d).dir == slot.dir && Slot(d).file->link == 0) {
      return Slot(d).extra ? std::string(Slot(d).extra->hostPath()) + "/" + std::string(slot.extra->hostName()) : "?";
    }
  }
  return "?";
}

// One entry of a volume as the update tests compare it.
struct Seen {
  std::string hostPath;   // "My Letters/" for a directory
  std::string shortName;  // a file's 8.3 name, or the last part of a directory's path
  std::string comment;
  friend bool operator==(const Seen&, const Seen&) = default;
};
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.hostPath << " as " << seen.shortName << (seen.comment.empty() ? "" : " '" + seen.comment + "'");
}

// The entries of volume `volume` after its volume entry, ordered by host path.
std::vector<Seen> EntriesOf(int volume) {
  std::vector<Seen> seen;
  const VolumeRun run = VolumeTable[static_cast<std::size_t>(volume)];
  for (int s = run.firstSlot + 1; s <= run.lastSlot; ++s) {
    const CatalogSlot& slot = Slot(s);
    std::string shortName = slot.file->name.str();
    if (KindOf(*slot.file) == EntryKind::kDirectory) {
      const std::string path = slot.dir->path.str();
      shortName = path.substr(path.rfind('\\') + 1);
    }
    seen.push_back({HostPathOf(s), shortName, slot.comment != nullptr ? slot.comment->text.str() : ""});
  }
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.hostPath < b.hostPath; });
  return seen;
}

class HostNamesTest : public support::ScanTest {
 protected:
  // Catalogues the disk in B as a new volume, as menu choice 2 does after the label.
  static void CatalogueNewVolume(std::string_view label) {
    console::SelectDrive('B');
    dos::ChangeDirectory("\\");
    CurrentVolumeName = console::PadRight(label, 11, ' ');
    ASSERT_FALSE(scan::PrepareVolume()) << "no new volume was opened";
    ChainTail = 0;
    scan::DirectoryLimitReached = false;
    scan::ReadDirectoryTree();
    CloseVolume();
    RestoreSlotOrder();
  }

  static void Update(int volume) {
    console::SelectDrive('B');
    dos::ChangeDirectory("\\");
    scan::UpdateVolume(volume);
  }

  // The slot of the entry of volume 1 with this host path; 0 when there is none.
  static int SlotOfHost(const std::string& hostPath) {
    for (int s = 1; s <= SlotCount; ++s) {
      if (Slot(s).file->volume == 1 && HostPathOf(s) == hostPath) return s;
    }
    return 0;
  }

  // The disk's tree: paths below its root, a directory ending in "/".
  void WriteDisk(const std::vector<std::string>& paths) {
    ClearDisk();
    for (const std::string& path : paths) MakeDisk({path});
    LabelDisk("LETTERS");
    MakeHost();
  }

  // The disk mounted (as the fixture's mount table says) from device 8:17 with this udev record.
  void MountDisk(const std::string& udevRecord) const {
    tree.MakeDir("udev");
    tree.WriteFile("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n40 1 8:17 / " + DiskPath() +
                                    " rw shared:1 - vfat /dev/sdb1 rw\n");
    tree.WriteFile("udev/b8:17", udevRecord);
  }
};

TEST_F(HostNamesTest, TheWalkKeepsWhatTheHostGaveOfEveryEntry) {
  const std::string cafe = "Caf\xC3\xA9 Men\xC3\xBC.txt";  // bytes as the file system holds them
  MakeDisk({kGrandma, "Documents/" + cafe, "Documents/Old Letters/", "small.txt"});
  const int fd = open(DiskPath("video.mkv").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kFiveGiB), 0) << "a sparse file of 5 GiB";
  close(fd);
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, DiskPath(kGrandma).c_str(), times, 0), 0);
  MountDisk("E:ID_FS_UUID=1234-ABCD\nE:ID_FS_LABEL_ENC=My\\x20Stick\n");
  MakeHost();
  CatalogueNewVolume("LETTERS");

  const ExtraView volume = ExtraOf(1);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume.fsUuid(), "1234-ABCD");
  EXPECT_EQ(volume.mountPath(), DiskPath());
  EXPECT_EQ(volume.fsLabel(), "My Stick");

  const int letter = SlotOfHost(kGrandma);
  ASSERT_NE(letter, 0) << support::DumpCatalog();
  EXPECT_EQ(Slot(letter).file->name.str(), "LETTER~1.DOC");
  EXPECT_EQ(Slot(letter).extra->size(), 3);
  EXPECT_EQ(Slot(letter).extra->mtimeSeconds(), 1700000000);
  EXPECT_EQ(Slot(letter).extra->mtimeNanoseconds(), 123456789);

  const int video = SlotOfHost("video.mkv");
  ASSERT_NE(video, 0);
  EXPECT_EQ(Slot(video).file->size, kLargestRecordedSize) << "the 1988 field stays clamped";
  EXPECT_EQ(Slot(video).extra->size(), kFiveGiB);

  const int documents = SlotOfHost("Documents/");
  ASSERT_NE(documents, 0);
  EXPECT_EQ(Slot(documents).extra->hostName(), "Documents");
  EXPECT_EQ(Slot(documents).extra->shortName(), "DOCUME~1");
  const int old = SlotOfHost("Documents/Old Letters/");
  ASSERT_NE(old, 0);
  EXPECT_EQ(Slot(old).extra->hostName(), "Old Letters");
  EXPECT_EQ(Slot(old).dir->path.str(), "DOCUME~1\\OLDLET~1");
  EXPECT_EQ(Slot(old).extra->shortName(), "OLDLET~1");
  EXPECT_NE(SlotOfHost("Documents/" + cafe), 0) << "the name's bytes as the file system gave them";
  EXPECT_EQ(SlotOfHost("?"), 0) << "every entry knows its host path";
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(HostNamesTest, APlainDirectoryHasNoUuidAndAByUuidLinkGivesOne) {
  MakeDisk({"a.txt"});
  CatalogueNewVolume("PLAIN");
  ASSERT_NE(ExtraOf(1), nullptr);
  EXPECT_EQ(ExtraOf(1)->fsUuid(), "") << "not a mount point";
  EXPECT_EQ(ExtraOf(1)->mountPath(), DiskPath());

  support::ResetCatalogForTest();
  MountDisk("E:ID_FS_TYPE=vfat\n");
  tree.MakeDir("by-uuid");
  tree.Symlink("../../sdb1", "by-uuid/9C33-6BBD");
  MakeHost();
  CatalogueNewVolume("PLAIN");
  EXPECT_EQ(ExtraOf(1)->fsUuid(), "9C33-6BBD");
}

// Around the first case of the table: a comment on LETTER~1.DOC, a letter added that sorts
// before it, the volume updated. Each case is updated with a second volume after it, so the
// slots move, and compared entry by entry, short names and comments included.
TEST_F(HostNamesTest, AnUpdateKeepsShortNamesAndCommentsWithTheirFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::map<std::string, std::string> comments;  // by host path
    std::vector<std::string> after;
    std::vector<Seen> expected;
    int dropped;  // comments kept in CAT.LOS
  };
  const std::vector<Case> cases = {
      {"a letter added that sorts before the commented one",
       {kGrandma},
       {{kGrandma, "for Grandma"}},
       {kAunt, kGrandma},
       {{kAunt, "LETTER~2.DOC", ""}, {kGrandma, "LETTER~1.DOC", "for Grandma"}},
       0},
      {"the commented letter removed and another added",
       {kGrandma},
       {{kGrandma, "for Grandma"}},
       {kAunt},
       {{kAunt, "LETTER~1.DOC", ""}},
       1},
      {"the commented letter renamed",
       {kGrandma},
       {{kGrandma, "for Grandma"}},
       {"Letter to Granny.docx"},
       {{"Letter to Granny.docx", "LETTER~1.DOC", ""}},
       1},
      {"a middle tail freed and taken by a newcomer",
       {"Letter A.doc", "Letter B.doc", "Letter C.doc"},
       {{"Letter A.doc", "a"}, {"Letter B.doc", "b"}, {"Letter C.doc", "c"}},
       {"Letter A.doc", "Letter C.doc", "Letter D.doc"},
       {{"Letter A.doc", "LETTER~1.DOC", "a"},
        {"Letter C.doc", "LETTER~3.DOC", "c"},
        {"Letter D.doc", "LETTER~2.DOC", ""}},
       1},
      {"an exact name kept by the later of two spellings",
       {"notes.txt"},
       {{"notes.txt", "mine"}},
       {"NOTES.TXT", "notes.txt"},
       {{"NOTES.TXT", "NOTES~1.TXT", ""}, {"notes.txt", "NOTES.TXT", "mine"}},
       0},
      {"a folder added that sorts before a commented folder",
       {"My Letters/" + kGrandma},
       {{"My Letters/", "the folder"}, {"My Letters/" + kGrandma, "inside"}},
       {"My Letter Box/", "My Letters/" + kGrandma},
       {{"My Letter Box/", "MYLETT~2", ""},
        {"My Letters/", "MYLETT~1", "the folder"},
        {"My Letters/" + kGrandma, "LETTER~1.DOC", "inside"}},
       0},
      {"a letter added two folders down",
       {"Docs/Family/" + kGrandma},
       {{"Docs/Family/" + kGrandma, "deep"}},
       {"Docs/Family/" + kAunt, "Docs/Family/" + kGrandma},
       {{"Docs/", "DOCS", ""},
        {"Docs/Family/", "FAMILY", ""},
        {"Docs/Family/" + kAunt, "LETTER~2.DOC", ""},
        {"Docs/Family/" + kGrandma, "LETTER~1.DOC", "deep"}},
       0},
      {"a commented letter moved to another folder",
       {"a/" + kGrandma, "b/"},
       {{"a/" + kGrandma, "moved"}},
       {"a/", "b/" + kGrandma},
       {{"a/", "A", ""}, {"b/", "B", ""}, {"b/" + kGrandma, "LETTER~1.DOC", ""}},
       1},
      {"nothing changed",
       {kAunt, kGrandma, "x/"},
       {{kAunt, "aunt"}, {kGrandma, "grandma"}, {"x/", "folder"}},
       {kAunt, kGrandma, "x/"},
       {{kAunt, "LETTER~1.DOC", "aunt"}, {kGrandma, "LETTER~2.DOC", "grandma"}, {"x/", "X", "folder"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    WriteDisk(c.before);
    CatalogueNewVolume("LETTERS");
    for (const auto& [path, text] : c.comments) {
      ASSERT_NE(SlotOfHost(path), 0) << path << "\n" << support::DumpCatalog();
      ASSERT_TRUE(support::AttachTestComment(SlotOfHost(path), text));
    }
    WriteDisk({"other/", "other/two.txt"});
    tree.WriteFile("disk/.vexa-label", "SECOND\n");
    CatalogueNewVolume("SECOND");
    const std::vector<Seen> second = EntriesOf(2);
    WriteDisk(c.after);
    if (c.dropped > 0) term.Type("x");
    Update(1);
    EXPECT_TRUE(term.ScriptDone());
    const std::vector<Seen> seen = EntriesOf(1);
    EXPECT_EQ(seen, c.expected) << support::DumpCatalog();
    EXPECT_EQ(EntriesOf(2), second) << "the later volume moved with its extras";
    EXPECT_TRUE(support::CatalogIsSound());
    const auto kept = tree.ReadFile("c/CATALOG/CAT.LOS");
    const auto lines = kept ? std::count(kept->begin(), kept->end(), '\n') : 0;
    EXPECT_EQ(lines, c.dropped) << kept.value_or("");
    std::remove(tree.Path("c/CATALOG/CAT.LOS").c_str());
  }
}

// The update question of a disk whose label is catalogued: one more line when the catalogued
// volume's UUID is known and the disk's is another; the classic box in every other case.
TEST_F(HostNamesTest, AnotherUuidIsSaidBeforeTheUpdateQuestion) {
  struct Case {
    const char* what;
    std::string catalogued;  // the UUID when the volume was catalogued ("" none: a plain directory)
    std::string now;         // the disk's UUID now
    bool extrasKept;         // false: as loaded from the 1988 files
    std::vector<std::string> box;
  };
  const std::string question = "Disk is already cataloged. Update? (Y/N) N";
  const std::vector<Case> cases = {
      {"another UUID", "1234-ABCD", "9C33-6BBD", true,
       {"Volume: LETTERS", "Looks like a different disk: another UUID.", question}},
      {"the same UUID", "1234-ABCD", "1234-ABCD", true, {"Volume: LETTERS", question}},
      {"no UUID catalogued", "", "9C33-6BBD", true, {"Volume: LETTERS", question}},
      {"no UUID now", "1234-ABCD", "", true, {"Volume: LETTERS", question}},
      {"nothing known of the catalogued volume", "1234-ABCD", "9C33-6BBD", false, {"Volume: LETTERS", question}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    WriteDisk({kGrandma});
    std::remove(tree.Path("mountinfo").c_str());
    if (!c.catalogued.empty()) MountDisk("E:ID_FS_UUID=" + c.catalogued + "\n");
    MakeHost();
    CatalogueNewVolume("LETTERS");
    ASSERT_EQ(ExtraOf(1)->fsUuid(), c.catalogued);
    if (!c.extrasKept) {
      for (int s = 1; s <= SlotCount; ++s) Slot(s).extra = nullptr;
    }
    std::remove(tree.Path("mountinfo").c_str());
    if (!c.now.empty()) MountDisk("E:ID_FS_UUID=" + c.now + "\n");
    MakeHost();
    console::MessageBoxOpen = false;
    ASSERT_TRUE(dos::ChangeDirectory("C:\\"));
    term.Type("N");
    scan::CatalogVolume();
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(TextAt(3, 15, "\xD5[Update]"));
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string line = i < c.box.size() ? c.box[i] : "";
      EXPECT_TRUE(TextAt(4, 16 + static_cast<int>(i), console::PadRight(line, 51, ' ')));
    }
    EXPECT_EQ(SlotCount, 2) << "N changes nothing";
  }
}

// A catalogue whose entries know nothing beyond their records (loaded from the 1988 files)
// updates as specified: names made afresh, comments by 8.3 name and path.
TEST_F(HostNamesTest, WithoutExtrasCommentsFollowTheShortNameAsSpecified) {
  WriteDisk({kGrandma});
  CatalogueNewVolume("LETTERS");
  ASSERT_TRUE(support::AttachTestComment(SlotOfHost(kGrandma), "for Grandma"));
  for (int s = 1; s <= SlotCount; ++s) Slot(s).extra = nullptr;
  WriteDisk({kAunt, kGrandma});
  Update(1);
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(Slot(2).file->name.str(), "LETTER~1.DOC");
  EXPECT_EQ(Slot(2).extra->hostName(), kAunt) << "fresh entries know their host names again";
  ASSERT_NE(Slot(2).comment, nullptr);
  EXPECT_EQ(Slot(2).comment->text.str(), "for Grandma") << "the 8.3 name carried it, as specified";
  EXPECT_EQ(Slot(3).file->name.str(), "LETTER~2.DOC");
  EXPECT_TRUE(support::CatalogIsSound());
}

}  // namespace
}  // namespace vexa
