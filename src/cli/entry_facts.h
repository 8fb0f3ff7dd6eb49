// What the subcommands tell of an entry and a volume, each fact from one function: the names,
// paths, sizes, dates, labels, UUIDs and mount paths, and the texts in UTF-8 for printing.
// Where a catalogue may know more than the 1988 records hold (a host's long name, a 64-bit
// size, a UUID, a mount path), the function below is the one place that says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/formats.h"

namespace vexa::cli {

// ---- Where the facts are read from -----------------------------------------------------------

// The store (the default), or a catalogue decoded and kept beside it: the read-only commands
// read the files into an image and never build the store's records. The image must outlive its
// use; nullptr goes back to the store. Program-wide, set by the session's read.
void ReadFactsFrom(const catalog::CatalogImage* image);
// The used slots and the volumes of that catalogue.
int SlotsInView();
int VolumesInView();

// A text as the catalogue holds it: code-page-437 bytes of the records, or the host's bytes.
enum class Encoding { kCp437, kHost };
struct EntryText {
  std::string bytes;
  Encoding encoding = Encoding::kCp437;
};

// How host bytes are written: as they are (export, --print0), or with every byte a terminal
// would act on made visible (console/visible_text.h), for the lines a person reads.
enum class HostBytes { kRaw, kVisible };

// The text in UTF-8: code page 437 through the screen's glyph table (no byte can reach a
// terminal as a control code), host bytes as `host` says.
std::string ToUtf8(const EntryText& text, HostBytes host = HostBytes::kRaw);
// The same appended to `out`.
void AppendUtf8(const EntryText& text, std::string& out, HostBytes host = HostBytes::kRaw);

// UTF-8 typed on a command line as code-page-437 bytes: ASCII as itself, other characters by
// the screen's glyph table. False for invalid UTF-8 and for characters the code page lacks.
bool Utf8ToCp437(std::string_view utf8, std::string& out);

// ---- Entries (slots 1..SlotsInView()) ----------------------------------------------------------

enum class EntryKindName { kVolume, kDirectory, kFile };
EntryKindName KindOfSlot(int slot);
std::string_view KindWord(EntryKindName kind);  // "volume", "directory", "file"

// The entry's own name: a file's 8.3 name, the last part of a directory's path; empty for a
// volume entry.
EntryText ShortNameOf(int slot);
// The name --long matches and the location shows: the host's long name when the catalogue
// has one, else ShortNameOf.
EntryText LongNameOf(int slot);
// The stored path of the entry's directory below the root, without the leading backslash
// ("SRC\LIB"; empty in the root and for a volume entry; a directory entry's own path), cut to
// 40 characters as the records hold it.
EntryText DirectoryPathOf(int slot);
// The same path as the host gave it, names joined by "/" ("src/Old Letters"), when the
// catalogue knows it; else empty (and always empty in the root).
EntryText HostPathOf(int slot);
// Where the entry is: "LABEL:\PATH\NAME" for a file, "LABEL:\PATH\" for a directory, "LABEL:"
// for a volume entry, in UTF-8; PATH the host path with "\" between its names when known, NAME
// the long name. With kVisible each host name is made visible on its own, the separators kept.
std::string LocationOf(int slot, HostBytes host = HostBytes::kRaw);
void AppendLocation(int slot, std::string& out, HostBytes host = HostBytes::kRaw);
// A file's size in bytes: its true size when the catalogue knows it, else the stored size.
std::int64_t TrueSizeOf(int slot);
// The size the 1988 record holds (at most 2,147,483,647).
std::int64_t RecordedSizeOf(int slot);
// True when the catalogue knows more of the entry than its records hold (its host name, true
// size and full modification time come from the companion file).
bool HasHostFacts(int slot);
// The modification time the host gave, in UTC with nanoseconds ("2024-05-01T10:00:00.123456789Z");
// empty when unknown.
std::string HostTimeOf(int slot);
// The stored name (a volume entry's marker and label, a directory entry's marker, a file's
// name) and the packed date and time of the entry.
std::string StoredNameOf(int slot);
std::int32_t PackedTimeOf(int slot);
// The packed date and time as ISO 8601, "1994-03-07T14:22:10" (fields as stored, even when
// out of range).
std::string IsoDateTime(std::int32_t packed);
// The slot's comment in code page 437; empty when it has none.
std::string CommentOf(int slot);
// The volume the entry belongs to.
int VolumeOfSlot(int slot);

// ---- Volumes (1..VolumesInView()) --------------------------------------------------------------

// The first and last slot of the volume's run.
int FirstSlotOf(int volume);
int LastSlotOf(int volume);
// The label without its trailing blanks, in code page 437.
std::string LabelOf(int volume);
// The free space when the volume was catalogued, in kilobytes.
std::int64_t FreeKilobytesOf(int volume);
// The file system's UUID, the path it was mounted at and its own label (host bytes), when the
// catalogue knows them; else empty.
std::string VolumeUuidOf(int volume);
std::string MountPathOf(int volume);
std::string FsLabelOf(int volume);
// Volumes whose label is the given one (code page 437; trailing blanks and the case of a-z do
// not count). Returns the first at or after `from`, or 0.
int NextVolumeLabelled(std::string_view label, int from);

}  // namespace vexa::cli
