// The subcommands' fixture: fresh state, the environment over a temporary tree, captured
// streams, and catalogue files written by the real encoders.
#include "support/cli_fixture.h"

#include <cstdio>

#include "browse/entry_actions.h"
#include "browse/patterns.h"
#include "browse/sort.h"
#include "catalog/companion.h"
#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "cli/command_line.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "settings/settings.h"
#include "shell/configuration.h"
#include "shell/exit.h"

namespace vexa::support {
namespace {

// Takes over the stream: it is rewound, because the run left its position at the end of what it
// wrote, and closed after reading, so the caller must not use it again.
std::string ReadBack(std::FILE* stream) {
  std::string text;
  std::rewind(stream);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, got);
  std::fclose(stream);
  return text;
}

}  // namespace

// Any module that gains program-wide state needs its reset called here, or that state would carry
// over from one Run to the next within a test.
void ResetProgramState() {
  ResetCatalogForTest();
  catalog::ResetFileGuardState();
  settings::ResetSettingsState();
  browse::ResetSearchState();
  browse::ResetSelectionState();
  browse::ResetSortState();
  scan::ResetWalkState();
  scan::ResetScanState();
  console::ResetFrameState();
  console::ResetColourState();
  console::ResetScreenBufferState();
}

// The previous host is kept until TearDown puts it back. The two directories are made here because
// Run maps drives C and B to them.
void CliTest::SetUp() {
  previousHost_ = dos::ExchangeHost(std::make_unique<dos::Host>());
  tree.MakeDir("home");
  tree.MakeDir("disk");
  ResetProgramState();
}

void CliTest::TearDown() {
  ResetProgramState();
  dos::ExchangeHost(std::move(previousHost_));
}

// State is reset before the run and not after it, so a test can still look at the store once the
// subcommand returns. Files in the tree stay, so several runs can build on each other.
int CliTest::Run(const std::vector<std::string>& words) {
  ResetProgramState();
  cli::Environment environment;
  environment.host = tree.Options("B={T}/disk;C={T}/home", "{T}/home");
  // The fixed date keeps output that depends on the current day the same whenever the tests run.
  environment.host.fixedDate = dos::DosDate{2024, 5, 6, 1};
  environment.startProgram = shell::StartProgram;
  environment.readSettings = shell::ReadSettingsFile;
  environment.out = std::tmpfile();
  environment.outIsTerminal = outIsTerminal;
  environment.err = std::tmpfile();
  environment.limits = limits;
  std::vector<std::string> arguments{"vexa"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  // The pointers lead into the strings of `arguments`, so that vector must not change from here
  // on. The closing null is not part of the count passed below: one word gives a count of 2 and
  // three pointers.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = cli::RunSubcommand(static_cast<int>(arguments.size()), argv.data(), environment);
  out = ReadBack(environment.out);
  err = ReadBack(environment.err);
  return status;
}

std::vector<std::string> CliTest::OutLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  // Text after the last line feed is a line of its own: "a\nb" gives "a" and "b", while "a\n"
  // gives only "a".
  if (start < out.size()) lines.push_back(out.substr(start));
  return lines;
}

// A failed ASSERT leaves only this method, not the test that called it, and skips the final reset;
// TearDown then empties the store.
void CliTest::WriteCatalogue(const std::vector<VolumeSpec>& volumes, const std::vector<SlotComment>& comments,
                             const std::string& name, const std::vector<SlotExtra>& extras) {
  ResetCatalogForTest();
  for (const VolumeSpec& volume : volumes) ASSERT_TRUE(AddTestVolume(volume)) << volume.label;
  for (const SlotComment& comment : comments) ASSERT_TRUE(AttachTestComment(comment.slot, comment.text));
  ASSERT_TRUE(CatalogIsSound());
  // Both files are encoded from one image, so they describe the same state of the store.
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  const catalog::Bytes data = catalog::EncodeDataFile(image);
  const catalog::Bytes index = catalog::EncodeIndexFile(image);
  tree.WriteFile("home/CATALOG/" + name + ".DAT", std::string(data.begin(), data.end()));
  tree.WriteFile("home/CATALOG/" + name + ".IND", std::string(index.begin(), index.end()));
  if (!extras.empty()) {
    // There is one reference per slot, counted from zero: the extra of slot 3 goes to refs[2].
    // Slots not named keep an empty reference, and at() throws for a slot outside the catalogue.
    std::vector<catalog::ExtraRef> refs(static_cast<std::size_t>(image.SlotCount()));
    for (const SlotExtra& extra : extras) refs.at(static_cast<std::size_t>(extra.slot - 1)) = catalog::ExtraRef(extra.extra);
    // The companion is encoded from the same index and data bytes that were just written, since it
    // is tied to their contents.
    const catalog::Bytes companion = catalog::EncodeCompanion(index, data, refs);
    ASSERT_FALSE(companion.empty());
    tree.WriteFile("home/CATALOG/" + name + ".LFN", std::string(companion.begin(), companion.end()));
  }
  ResetCatalogForTest();
}

}  // namespace vexa::support
