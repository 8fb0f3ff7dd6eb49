// A fixture for the subcommands run in this process: a temporary tree whose drive C is the home
// and start-up directory and drive B a disk, every module's state fresh before each run as in a
// new process, the output and error streams captured, and catalogues written from volumes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/entry_extra.h"
#include "platform/dos_host.h"
#include "support/catalog_fixture.h"
#include "support/temp_tree.h"

namespace vexa::support {

// A comment for a catalogue fixture: the slot and its text.
struct SlotComment {
  int slot;
  std::string text;
};

// What the host gave of one slot's entry, for the companion file of a catalogue fixture.
struct SlotExtra {
  int slot;
  catalog::EntryExtra extra;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `vexa WORDS...` (words[0] the subcommand) and gives its exit status; `out` and `err`
  // hold what it wrote.
  int Run(const std::vector<std::string>& words);
  // Standard output split at line feeds (the last line feed ends the last line).
  std::vector<std::string> OutLines() const;

  // Builds the volumes and comments in the store as the walk would, and writes them with the
  // catalogue encoders as home/CATALOG/NAME.DAT and .IND (the store is empty again afterwards);
  // with extras, their companion NAME.LFN beside them.
  void WriteCatalogue(const std::vector<VolumeSpec>& volumes, const std::vector<SlotComment>& comments,
                      const std::string& name = "CAT", const std::vector<SlotExtra>& extras = {});

  TempTree tree;
  const char* limits = nullptr;  // VEXA_LIMITS for the runs; unset by default
  bool outIsTerminal = false;  // what the runs' environment says of their standard output
  std::string out;
  std::string err;

 private:
  std::unique_ptr<dos::Host> previousHost_;
};

// Every module's program-wide state as at the start of a process.
void ResetProgramState();

}  // namespace vexa::support
