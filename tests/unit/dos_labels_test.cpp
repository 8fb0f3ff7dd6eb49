// Volume labels (the label file, file-system labels from udev and by-label fixtures, the FCB
// find/create/rename rules, safe writing) and the mount table behind "@media" drives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "support/temp_tree.h"

namespace vexa::dos {
namespace {

using support::TempTree;

// A mountinfo line for a mount of device `numbers` from `source` on `mountPoint`.
std::string MountLine(int id, std::string_view numbers, std::string mountPoint, std::string_view source) {
  for (std::size_t at = mountPoint.find(' '); at != std::string::npos; at = mountPoint.find(' ', at)) {
    mountPoint.replace(at, 1, "\\040");
  }
  return std::to_string(id) + " 1 " + std::string(numbers) + " / " + mountPoint + " rw,relatime shared:1 - ext4 " +
         std::string(source) + " rw\n";
}

std::string FoundLabel() {
  std::string label;
  return FindVolumeLabel(label) ? "[" + label + "]" : "none";
}

class DosLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.MakeDir("c disk/SUB");
    Start();
  }
  void Start() {
    host.reset();
    host = std::make_unique<ScopedHost>(tree.Options("C={T}/c disk;D={T}/d", "{T}/c disk"));
  }

  TempTree tree;
  std::unique_ptr<ScopedHost> host;
};

TEST_F(DosLabels, TheLabelFileGivesElevenBytesAsStored) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"WORK\n", "[WORK       ]"},
      {"My Disk 1\r\nsecond line", "[My Disk 1  ]"},
      {"ABCDEFGHIJKLMN\n", "[ABCDEFGHIJK]"},
      {"", "[           ]"},
      {"\x82t\xE9\n", "[\x82t\xE9        ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    tree.WriteFile("c disk/.vexa-label", c.content);
    EXPECT_EQ(FoundLabel(), c.expected);
  }
  tree.WriteFile("elsewhere.txt", "EVIL\n");
  std::remove(tree.Path("c disk/.vexa-label").c_str());
  tree.Symlink(tree.Path("elsewhere.txt"), "c disk/.vexa-label");
  EXPECT_EQ(FoundLabel(), "none");  // a link is not the label file
}

TEST_F(DosLabels, ControlBytesOfTheLabelFileBecomeUnderscoresAndCp437BytesStay) {
  using namespace std::string_literals;
  struct Case {
    std::string what;
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ESC and a colour sequence", "\x1b[31mRED\n", "[_[31mRED   ]"},
      {"a title sequence with BEL", "\x1b]0;PWNED\x07\x1b[31mX\n", "[_]0;PWNED__]"},
      {"NUL", "NUL\0X\n"s, "[NUL_X      ]"},
      {"a lone CR inside the line", "AB\rCD\r\n", "[AB_CD      ]"},
      {"TAB, 1Fh and DEL", "T\tAB\x1f\x7f\n", "[T_AB__     ]"},
      {"form feed and backspace", "\fPAGE\bX\n", "[_PAGE_X    ]"},
      {"CR LF ends the line", "WORK\r\nnext\n", "[WORK       ]"},
      {"a CR that ends the file", "OLD MAC\r", "[OLD MAC    ]"},
      {"CP437 bytes 80h-FFh", "\x80\x9b\xe9\xfe\xff\n", "[\x80\x9b\xe9\xfe\xff      ]"},
      {"control bytes past the 11th", "ABCDEFGHIJK\x1b[2J\n", "[ABCDEFGHIJK]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.WriteFile("c disk/.vexa-label", c.content);
    EXPECT_EQ(FoundLabel(), c.expected);
    // The label entry of a directory search carries no control byte either.
    SearchRec search;
    ASSERT_EQ(FindFirst("*.*", kAnyFile, search), 0);
    EXPECT_EQ(search.attr, kVolumeLabel);
    for (const unsigned char byte : search.name) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << search.name;
  }
}

TEST_F(DosLabels, AMountedFileSystemGivesItsOwnLabel) {
  struct Case {
    std::string what;
    bool mounted;
    std::string udev;          // content of udev/b8:17, empty for none
    std::string byLabelName;   // a link in by-label, empty for none
    std::string byLabelTarget;
    std::string labelFile;     // .vexa-label content, empty for none
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"udev, encoded", true, "E:ID_FS_LABEL=My_Disk\nE:ID_FS_LABEL_ENC=My\\x20Disk\n", "", "", "", "[My Disk    ]"},
      {"udev, plain", true, "S:disk/by-uuid/x\nE:ID_FS_LABEL=BACKUP\n", "", "", "", "[BACKUP     ]"},
      {"udev, not ASCII", true, "E:ID_FS_LABEL_ENC=M\\xc3\\xbcsik\n", "", "", "", "[M__sik     ]"},
      {"by-label", true, "", "USB\\x20STICK", "../../sdb1", "", "[USB STICK  ]"},
      {"by-label of another device", true, "", "OTHER", "../../sdc1", "", "none"},
      {"nothing known", true, "", "", "", "", "none"},
      {"not a mount point", false, "E:ID_FS_LABEL=BACKUP\n", "", "", "", "none"},
      {"the label file first", true, "E:ID_FS_LABEL=BACKUP\n", "", "", "MINE\n", "[MINE       ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree fixture;  // a fresh tree per case
    fixture.MakeDir("c disk");
    fixture.MakeDir("udev");
    fixture.MakeDir("by-label");
    fixture.WriteFile("mountinfo", MountLine(20, "254:0", "/", "/dev/vda") +
                                       (c.mounted ? MountLine(40, "8:17", fixture.Path("c disk"), "/dev/sdb1") : ""));
    if (!c.udev.empty()) fixture.WriteFile("udev/b8:17", c.udev);
    if (!c.byLabelName.empty()) fixture.Symlink(c.byLabelTarget, "by-label/" + c.byLabelName);
    if (!c.labelFile.empty()) fixture.WriteFile("c disk/.vexa-label", c.labelFile);
    ScopedHost scoped(fixture.Options("C={T}/c disk", "{T}/c disk"));
    EXPECT_EQ(FoundLabel(), c.expected);
  }
}

// The identity beyond the 11-character label: the UUID from udev or a by-uuid link, and the
// file system's own label, bytes as they are and never cut; nothing of it for a plain directory.
TEST_F(DosLabels, AMountedFileSystemGivesItsUuidAndItsWholeLabel) {
  struct Case {
    std::string what;
    bool mounted;
    std::string udev;        // content of udev/b8:17, empty for none
    std::string byUuidName;  // a link in by-uuid, empty for none
    std::string byUuidTarget;
    std::string uuid;
    std::string label;
  };
  const std::vector<Case> cases = {
      {"udev", true, "E:ID_FS_UUID=1234-ABCD\nE:ID_FS_LABEL_ENC=M\\xc3\\xbcsik\\x20Archive\n", "", "", "1234-ABCD",
       "M\xc3\xbcsik Archive"},
      {"udev before by-uuid", true, "E:ID_FS_UUID=1234-ABCD\n", "9C33-6BBD", "../../sdb1", "1234-ABCD", ""},
      {"by-uuid", true, "E:ID_FS_LABEL=BACKUP\n", "9C33-6BBD", "../../sdb1", "9C33-6BBD", "BACKUP"},
      {"by-uuid of another device", true, "", "9C33-6BBD", "../../sdc1", "", ""},
      {"not a mount point", false, "E:ID_FS_UUID=1234-ABCD\n", "9C33-6BBD", "../../sdb1", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree fixture;
    fixture.MakeDir("c disk");
    fixture.MakeDir("udev");
    fixture.MakeDir("by-uuid");
    fixture.WriteFile("mountinfo", MountLine(20, "254:0", "/", "/dev/vda") +
                                       (c.mounted ? MountLine(40, "8:17", fixture.Path("c disk"), "/dev/sdb1") : ""));
    if (!c.udev.empty()) fixture.WriteFile("udev/b8:17", c.udev);
    if (!c.byUuidName.empty()) fixture.Symlink(c.byUuidTarget, "by-uuid/" + c.byUuidName);
    ScopedHost scoped(fixture.Options("C={T}/c disk", "{T}/c disk"));
    const VolumeIdentity identity = ReadDriveIdentity(CurrentHost(), 2);
    EXPECT_EQ(identity.uuid, c.uuid);
    EXPECT_EQ(identity.label, c.label);
    EXPECT_EQ(identity.mountPath, fixture.Path("c disk"));
  }
  const VolumeIdentity unmapped = ReadDriveIdentity(CurrentHost(), 9);
  EXPECT_EQ(unmapped.mountPath + unmapped.uuid + unmapped.label, "") << "nothing for a drive not mapped";
}

TEST_F(DosLabels, CreateNeedsNoLabelAndRenameNeedsOne) {
  EXPECT_EQ(FoundLabel(), "none");
  EXPECT_FALSE(RenameVolumeLabel("NEW"));
  EXPECT_TRUE(CreateVolumeLabel("WORK"));
  EXPECT_EQ(tree.ReadFile("c disk/.vexa-label"), "WORK       \n");
  EXPECT_EQ(FoundLabel(), "[WORK       ]");
  EXPECT_FALSE(CreateVolumeLabel("SECOND"));
  EXPECT_TRUE(RenameVolumeLabel("NEW NAME"));
  EXPECT_EQ(tree.ReadFile("c disk/.vexa-label"), "NEW NAME   \n");
  SearchRec search;
  std::string listed;
  for (int code = FindFirst("*.*", kAnyFile, search); code == 0; code = FindNext(search)) listed += search.name + " ";
  EXPECT_EQ(listed, "NEW NAME SUB ");  // the label entry, never a file
  ASSERT_TRUE(ChangeDirectory("SUB"));
  EXPECT_EQ(FoundLabel(), "[NEW NAME   ]");  // the drive's label, wherever its directory is
  SelectDisk(3);  // D: is mapped to a directory that does not exist
  TakeIoResult();
  EXPECT_FALSE(CreateVolumeLabel("X"));
  SelectDisk(9);
  TakeIoResult();
  EXPECT_EQ(FoundLabel(), "none");
  EXPECT_FALSE(CreateVolumeLabel("X"));
}

// FAT, exFAT and FUSE file systems refuse the label file's mode change (ENOSYS under FUSE,
// EPERM on vfat without "quiet"): the label is written all the same, and no scratch file stays.
// A mode change that fails for another reason fails the write.
TEST_F(DosLabels, AModeChangeRefusedByTheFileSystemStillWritesTheLabel) {
  struct Case {
    const char* what;
    int error;
    bool written;
  };
  const std::vector<Case> cases = {
      {"FUSE: not implemented", ENOSYS, true},
      {"vfat: not permitted", EPERM, true},
      {"not supported", EOPNOTSUPP, true},
      {"an I/O error", EIO, false},
  };
  const auto scratchLeft = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("c disk"))) {
      if (entry.path().filename().string().rfind(".vexa-label.", 0) == 0) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(tree.Path("c disk/.vexa-label").c_str());
    {
      ScopedFault fault({FaultKind::ChangeMode, 1, c.error, true, {}});
      EXPECT_EQ(CreateVolumeLabel("WORK"), c.written);
      EXPECT_TRUE(FaultWasHit()) << "the mode change was never tried";
    }
    EXPECT_EQ(tree.ReadFile("c disk/.vexa-label"), c.written ? std::optional<std::string>("WORK       \n") : std::nullopt);
    tree.WriteFile("c disk/.vexa-label", "OLD\n");
    {
      ScopedFault fault({FaultKind::ChangeMode, 1, c.error, true, {}});
      EXPECT_EQ(RenameVolumeLabel("NEW"), c.written);
    }
    EXPECT_EQ(tree.ReadFile("c disk/.vexa-label"), c.written ? "NEW        \n" : "OLD\n");
    EXPECT_FALSE(scratchLeft());
  }
  // Where modes are kept, the label file is readable by all although mkostemp made it 0600.
  std::remove(tree.Path("c disk/.vexa-label").c_str());
  ASSERT_TRUE(CreateVolumeLabel("MODES"));
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("c disk/.vexa-label").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(DosLabels, WritingReplacesALinkInsteadOfFollowingIt) {
  tree.WriteFile("precious.txt", "precious");
  tree.Symlink(tree.Path("precious.txt"), "c disk/.vexa-label");
  EXPECT_TRUE(CreateVolumeLabel("SAFE"));  // the link is no label, so this creates one
  EXPECT_EQ(tree.ReadFile("precious.txt"), "precious");
  EXPECT_EQ(tree.ReadFile("c disk/.vexa-label"), "SAFE       \n");
}

TEST_F(DosLabels, AReadOnlyRootCannotBeLabelled) {
  const support::ChildReport report = support::RunInChild(
      [&] { return support::BindReadOnly(tree.Path("c disk")); },
      [&] {
        ScopedHost child(tree.Options("C={T}/c disk", "{T}/c disk"));
        const bool created = CreateVolumeLabel("WORK");
        std::string label;
        return std::vector<int>{created ? 1 : 0, FindVolumeLabel(label) ? 1 : 0};
      });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  EXPECT_EQ(report.values, (std::vector<int>{0, 0}));
  EXPECT_FALSE(tree.Exists("c disk/.vexa-label"));
}

TEST(DosMounts, TheMediaDriveIsTheNewestMountBelowTheMediaDirectories) {
  TempTree tree;
  tree.MakeDir("media/OLD STICK");
  tree.MakeDir("media/NEW/SUB");
  tree.MakeDir("other");
  const std::string older = MountLine(40, "8:17", tree.Path("media/OLD STICK"), "/dev/sdb1");
  const std::string newer = MountLine(41, "8:33", tree.Path("media/NEW"), "/dev/sdc1");
  const std::string unrelated = MountLine(42, "8:49", tree.Path("other"), "/dev/sdd1");
  tree.WriteFile("mountinfo", older + newer + unrelated);
  ScopedHost scoped(tree.Options("B=@media;C={T}/other", "{T}/other"));
  ASSERT_TRUE(ChangeDirectory("B:\\SUB"));
  EXPECT_EQ(CurrentDirectory(0), "B:\\SUB");
  EXPECT_EQ(TakeIoResult(), 0);
  tree.WriteFile("mountinfo", older + unrelated);  // the new stick was taken out
  EXPECT_EQ(CurrentDirectory(2), "B:\\");          // another medium starts at its root
  EXPECT_TRUE(tree.Exists("media/OLD STICK"));
  RecordFile file;
  Assign(file, "B:ON-OLD.DAT");
  EXPECT_TRUE(Rewrite(file, 1));
  Close(file);
  EXPECT_TRUE(tree.Exists("media/OLD STICK/ON-OLD.DAT"));
  tree.WriteFile("mountinfo", unrelated);  // nothing in the drive
  EXPECT_EQ(CurrentDirectory(2), "B:\\");
  EXPECT_EQ(TakeIoResult(), kDriveNotReady);
  EXPECT_FALSE(ChangeDirectory("B:\\"));
  EXPECT_EQ(TakeIoResult(), kDriveNotReady);
  EXPECT_EQ(DiskFree(2), -1);
}

}  // namespace
}  // namespace vexa::dos
