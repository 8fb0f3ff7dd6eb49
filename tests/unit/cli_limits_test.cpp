// The subcommands in the two profiles: --large and VEXA_LIMITS choose the large one, an unknown
// VEXA_LIMITS value is refused, and the classic profile refuses a larger catalogue, leaving it
// on disk as it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/formats.h"
#include "catalog/load.h"
#include "support/cli_fixture.h"
#include "support/limits_scope.h"

namespace vexa {
namespace {

class CliLimitsTest : public support::CliTest {
 protected:
  // A catalogue of 4500 entries, as the large profile writes it: three volumes of 1500 slots.
  void WriteLargeCatalogue() {
    support::ResetCatalogForTest();
    support::LimitsScope large(catalog::LimitsProfile::kLarge);
    for (const char* label : {"ONE", "TWO", "THREE"}) {
      support::VolumeSpec volume{label, 7, {}, {}};
      for (int f = 1; f < 1500; ++f) volume.rootFiles.push_back({"F" + std::to_string(f) + ".TXT", f, 0});
      ASSERT_TRUE(support::AddTestVolume(volume));
    }
    const catalog::CatalogImage image = catalog::TakeCatalogImage();
    const catalog::Bytes data = catalog::EncodeDataFile(image);
    const catalog::Bytes index = catalog::EncodeIndexFile(image);
    tree.WriteFile("home/CATALOG/CAT.DAT", std::string(data.begin(), data.end()));
    tree.WriteFile("home/CATALOG/CAT.IND", std::string(index.begin(), index.end()));
  }
};

TEST_F(CliLimitsTest, TheClassicProfileRefusesALargerCatalogueInEveryCommand) {
  WriteLargeCatalogue();
  const std::optional<std::string> data = tree.ReadFile("home/CATALOG/CAT.DAT");
  const std::optional<std::string> index = tree.ReadFile("home/CATALOG/CAT.IND");
  tree.WriteFile("disk/.vexa-label", "FOUR\n");
  tree.WriteFile("disk/A.TXT", "a");
  const std::vector<std::vector<std::string>> commands{
      {"find", "*"}, {"volumes"}, {"export", "--format", "csv"}, {"catalog"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    EXPECT_EQ(Run(command), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "vexa " + command.front() + ": CAT.DAT holds 4500 entries: start Vexa with VEXA_LIMITS=large\n");
    EXPECT_EQ(tree.ReadFile("home/CATALOG/CAT.DAT"), data);
    EXPECT_EQ(tree.ReadFile("home/CATALOG/CAT.IND"), index);
  }
}

TEST_F(CliLimitsTest, LargeOptionOrEnvironmentReadsTheLargerCatalogue) {
  WriteLargeCatalogue();
  const std::string volumes = Run({"volumes", "--large"}) == 0 ? out : "failed: " + err;
  EXPECT_EQ(OutLines().size(), 3u) << volumes;
  limits = "large";
  EXPECT_EQ(Run({"volumes"}), 0) << err;
  EXPECT_EQ(out, volumes);
  EXPECT_EQ(Run({"find", "F1499.TXT"}), 0) << err;
  EXPECT_EQ(OutLines().size(), 3u);
  limits = "classic";
  EXPECT_EQ(Run({"volumes", "--large"}), 0) << "the command line speaks last: " << err;
}

TEST_F(CliLimitsTest, AnUnknownProfileIsRefusedBeforeAnythingIsRead) {
  WriteLargeCatalogue();
  limits = "huge";
  for (const char* command : {"find", "volumes", "export", "catalog"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run({command}), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, std::string("vexa ") + command + ": VEXA_LIMITS=huge: not a profile (classic or large)\n");
  }
}

// vexa catalog --large reads a disk of more than 50 folders that the classic profile refuses, and
// a catalogue of at most 4000 entries so saved reads in the classic profile too.
TEST_F(CliLimitsTest, CatalogReadsPastFiftyFoldersInTheLargeProfile) {
  tree.WriteFile("disk/.vexa-label", "MANY\n");
  for (int d = 1; d <= 60; ++d) tree.WriteFile("disk/D" + std::to_string(d) + "/F.TXT", "f");
  EXPECT_EQ(Run({"catalog"}), 1);
  EXPECT_NE(err.find("Too Many Nested Sub-Directories"), std::string::npos) << err;
  EXPECT_EQ(tree.ReadFile("home/CATALOG/CAT.DAT"), std::nullopt) << "nothing saved";
  EXPECT_EQ(Run({"catalog", "--large"}), 0) << err;
  EXPECT_EQ(out, "catalogued MANY: 120 entries added, 0 removed, 0 comments carried, 0 dropped\n");
  EXPECT_EQ(Run({"find", "F.TXT"}), 0) << err;
  EXPECT_EQ(OutLines().size(), 60u);
}

}  // namespace
}  // namespace vexa
