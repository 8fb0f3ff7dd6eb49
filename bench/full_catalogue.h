// The benchmarks' catalogues and disks: a full catalogue (every slot, on 250 volumes) built
// through the store, a generated disk tree, and a terminal that answers questions unattended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace vexa::bench {

// Fills every slot of the profile in force with 250 volumes (volume entry, 5 root files, 2
// directories of files): 16 entries each, 4000 in all, in the classic profile; 128 each, 32,000
// in all, in the large one; the same catalogue on every run. With comments,
// every entry gets a 40-character comment. Starts from ResetCatalogState; aborts when the store
// refuses an entry (the figures would be about a smaller catalogue).
void BuildFullCatalogue(bool withComments);

// Gives every entry of the catalogue in memory what a walk of a modern disk gives it: the host
// names of WriteDiskTree's files (half of them long), true sizes (every 50th file 5 GiB), full
// times, the whole host path of directories, a UUID, mount path and label for volumes; so that
// a save writes a full companion file.
void GiveEveryEntryAnExtra();

// Writes a disk of `files` files spread over `directories` subdirectories (ten top-level ones,
// the rest one level below them) under `root`, which must exist and be empty: names of both
// kinds (8.3 and long ones that need a numeric tail), sizes up to 64 KiB as sparse lengths.
// False when a file or directory could not be made.
bool WriteDiskTree(const std::string& root, int directories, int files);

// Installs the program's host with drive C at `root` (also the start-up directory and home)
// and, when given, drive B at `disk`; the settings are the defaults with the catalogue FULL in
// C:\CATALOG.
void InstallBenchHost(const std::string& root, const std::string& disk = "");

// Gives every entry of volume v that has none a comment; with `forgetHosts`, the entries also
// lose their extras, as those of a catalogue saved without its companion, so that an update
// carries the comments by 8.3 name and directory.
void CommentVolume(int v, bool forgetHosts);

// The large profile while the object lives; the classic one again after it, as the other
// benchmarks expect.
class LargeProfile {
 public:
  LargeProfile();
  ~LargeProfile();
  LargeProfile(const LargeProfile&) = delete;
  LargeProfile& operator=(const LargeProfile&) = delete;
};

// A terminal for running commands without a person: presents nothing and answers the key
// requests with the characters of `answers` in turn, over and over (Escape when empty).
class UnattendedTerminal : public platform::Terminal {
 public:
  explicit UnattendedTerminal(std::string_view answers) : answers_(answers) {}
  void Present(const platform::ScreenImage&, const platform::CursorState&) override {}
  bool KeyWaiting() override { return false; }
  keys::KeyPress ReadKey() override;
  void Sound(int) override {}
  void Silence() override {}
  void Pause(int) override {}

 private:
  std::string answers_;
  std::size_t next_ = 0;
};

}  // namespace vexa::bench
