// The directory walk: reads the whole directory tree of the disk in the current drive into the
// catalogue, as directory and file entries of the volume being catalogued.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/store.h"
#include "platform/dos_host.h"
#include "platform/dos_names.h"

namespace vexa::scan {

// True when a disk with `count` subdirectories (at any depth) has reached the most the profile
// in force allows to be catalogued (50 in the classic profile; the large one has no such limit).
bool DirectoryLimitMet(int count);

// Program-wide. Cleared by the caller before a walk; set by the walk when the disk has more
// subdirectories than the profile allows (nothing is then catalogued); read by the caller after.
extern bool DirectoryLimitReached;

// Set by every walk: true when it stopped before the end of the tree because the slots or the
// heap ran out (the message has been shown) or the drive stopped being ready (the disk was
// taken out: code 152 is left pending for the caller to show), so the reading is incomplete.
extern bool WalkCutShort;

// Set by every walk (cleared at its start; the second pass adds to it): the entries of the disk
// it could not read, as full DOS paths ("\SRC\SECRET"), in the order the second pass met them:
// a directory that could not be entered or listed (its own entry is made, but no entry for
// anything in it), and an entry of a listing that could not be looked at (none is made). An
// entry the walk leaves out on purpose (a link to a directory, a socket) is not one of them.
// Read by the caller to tell the user.
extern std::vector<std::string> UnreadEntries;
// DirectoryLimitReached and WalkCutShort false, UnreadEntries empty, and no lost drive noted,
// as at start-up (for tests and a fresh start).
void ResetWalkState();

// The short names the entries of a disk are to keep, by directory: host names below the root
// joined by "/" ("" for the root), then host name -> 8.3 name (see dos::Host::KeepShortNames).
using KeptShortNames = std::map<std::string, dos::KeptNames>;

// Reads the tree of the current drive into the slots after CurrentSlot.
// On entry: the disk's drive is current, CurrentVolume is the volume being read, CurrentSlot
// the last slot in use, ChainTail 0, DirectoryLimitReached false.
// On return: the new entries fill CurrentSlot + 1 .. the new CurrentSlot with no gap: the root's
// files (chained from link 0, no DirRec), then for each subdirectory in byte-wise path order its
// directory entry (dated with the directory's own date and time, size 0) and its files.
// Nothing is made when the limit is met. At the slot limit
// the index error is shown once and CurrentSlot stays at it; when the heap is exhausted (its
// message shown) the walk ends there. A directory that cannot be entered or listed gets its
// directory entry and no files, and is noted in UnreadEntries with every entry that could not
// be looked at. Directories are reached from their parents' open listings, so neither depth
// nor the length of a host path stops the walk. The drive is left in the last directory the
// walk entered (the root when it has no subdirectories or the limit was met). Writes nothing on
// the screen except those error messages; takes the I/O results of its own failed directory
// changes. A drive whose root is gone when the walk ends counts as lost.
// Every entry made carries its extra: the host name, true size and full modification time, and
// for a directory entry its whole host path and its 8.3 name. The entries `kept` names bear the
// short names given there; every other entry is named afresh around them (an update hands in
// the names its catalogue gave; a new volume keeps none).
void ReadDirectoryTree(const KeptShortNames& kept = {});

// ---- The walk's pieces, exposed so that each can be tested on its own -------------------------

// What the first pass keeps of one file it found beyond what its listing holds (its host and
// DOS names, at `index` in the listing's names): the host's size and modification time, from
// which the 1988 size and packed date follow. A small fixed record: the entry and its extra are
// built once, in the slot, by the second pass.
struct FoundFile {
  std::int64_t trueSize = 0;
  std::int64_t mtimeSeconds = 0;
  std::uint32_t index = 0;
  std::int32_t mtimeNanoseconds = 0;
};

// What the first pass saw of one directory it listed: the files (not directories, not the
// label) in the order found, the listing their host names lie in, and the full DOS paths of the
// entries it could not look at. The second pass uses it in place of listing the directory again.
struct ListedFiles {
  std::vector<FoundFile> files;
  std::shared_ptr<const dos::Listing> listing;
  std::vector<std::string> unreadable;
};

// The walk's table of subdirectory paths. Position 0 stands for the root and holds nothing;
// 1..count hold full DOS paths without the drive ("\SRC\LIB"), each a NUL-terminated heap block
// of at least 56 bytes (longer for a path of more than 55 characters, so that any directory
// can be entered again). `listed` holds, by path ("\" for the root), what the first pass found,
// so every entry of the disk is looked at once; a directory missing there is listed by the
// second pass itself. `directories` holds, by path, the directory itself as its parent's listing
// gave it: its packed date and time, which its directory entry takes (0 when unknown), and its
// extra (host name, modification time, whole host path, 8.3 name; none when unknown).
// FreeDirectoryList gives every block back and empties all three.
struct DirectoryList {
  std::vector<char*> paths{nullptr};
  int count = 0;
  std::map<std::string, ListedFiles, std::less<>> listed;
  std::map<std::string, catalog::FoundEntry, std::less<>> directories;
};

// Appends a path as a new heap block. False when the list is full or the heap is exhausted
// (the heap's failure routine has run); the list is then unchanged.
bool AddDirectoryPath(DirectoryList& list, std::string_view path);

// Frees every stored path and empties the list.
void FreeDirectoryList(DirectoryList& list);

// The first pass: the paths of all subdirectories of the current drive, depth first, up to the
// profile's limit (DirectoryLimitReached set on the one past it), and the files of every directory it listed
// to the end. False when a path could not be stored.
bool CollectSubdirectories(DirectoryList& list);

// Puts positions 1..count in ascending order of their bytes as unsigned codes, the shorter
// first when one is the start of the other; no case folding.
void SortDirectoryList(DirectoryList& list);

// The second pass: the root's files, then each listed directory's entry (with its own date,
// time and extra from list.directories, size 0) and files (from list.listed when the first pass saw them),
// adding to UnreadEntries what it could not read. False when it stopped early because the
// slots or the heap ran out. A directory the first pass listed is not entered again on the way:
// only the last directory the pass reached is entered, at its end, so the drive is left there.
bool CatalogDirectories(DirectoryList& list);

}  // namespace vexa::scan
