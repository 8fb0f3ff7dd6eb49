// The ground every subcommand stands on: the DOS host of the environment (with drive letters of
// their own for a catalogue or a disk named by a host path), the full-screen program's start-up
// state and settings, and the catalogue read into the store without any screen.
#pragma once

#include <cstdio>
#include <string>

#include "cli/headless_console.h"
#include "platform/dos_host.h"

namespace vexa::cli {

// What the program around the subcommands gives them.
struct Environment {
  dos::HostOptions host;             // the program's: dos::OptionsFromEnvironment()
  void (*startProgram)() = nullptr;  // the start-up state of the full-screen program
  void (*readSettings)() = nullptr;  // VEXA.CFG of the current directory, read as at its start-up
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  const char* limits = nullptr;      // VEXA_LIMITS as the environment holds it (nullptr: unset)
  bool outIsTerminal = false;  // `out` is a terminal: host bytes are then never written raw
};

// What a subcommand asks of its session.
struct SessionRequest {
  std::string catalog;   // --catalog: "DIR/NAME.DAT" or "DIR/NAME"; empty: the one VEXA.CFG names
  std::string diskPath;  // a host directory to read as a disk; empty: none
};

// Installs the host (the catalogue's directory and the disk path, when given, each the root of
// a free drive letter), runs the start-up, reads the settings (a line that cannot be read is
// told in `warning`, and the defaults hold, as at the program's start) and puts the catalogue
// and disk of the request into them: CatalogPath and CatalogName, ReadDrive. `headless` must be
// the attached console (its stops tell a settings error). False with the reason in `error` when
// a path of the request cannot be used.
bool OpenSession(const Environment& environment, const SessionRequest& request, const HeadlessConsole& headless,
                 std::string& warning, std::string& error);

// The base name of a catalogue from --catalog: 1 to 8 characters DOS allows in a name, given
// in upper case; "" when the text is no such name.
std::string CatalogBaseName(std::string_view text);

enum class CatalogueRead {
  kLoaded,   // the store holds the catalogue, in slot order
  kMissing,  // neither file is there (nor the directory): there is no catalogue yet
  kFailed,   // one file missing, unreadable or damaged: `message` says which and why
  kTooLarge,  // sound, but more entries than the profile in force allows: `message` says so
};

// Where ReadCatalogue puts the catalogue: into the store (to change and save it), or aside for
// the entry facts to read (cli/entry_facts.h), which is all a read-only command needs.
enum class ReadInto { kStore, kFacts };

// Makes CatalogPath current and reads CatalogName.IND and .DAT there, checked as the load checks
// them, with no dialog and no box: files are opened for reading only and never written. A read
// that a save of another run overlapped is made again. The companion CatalogName.LFN, when there,
// gives the entries their extras if it belongs to the .DAT and .IND just read (as a load checks
// it); one that does not, or is damaged or unreadable, is left out and `notice` says so in one
// line ("PATH/CAT.LFN ignored: it is damaged"); the catalogue is read all the same. On kLoaded
// into the store the files' versions are remembered for the save's check, DataInMemory is set and
// the order is slot order; otherwise the store is empty as at start-up.
CatalogueRead ReadCatalogue(ReadInto into, std::string& message, std::string& notice);

// The host path of CatalogName.DAT in CatalogPath, or the DOS path when it does not resolve.
std::string CatalogueFileName();

}  // namespace vexa::cli
