// The facts of entries and volumes read from the store's records or a decoded image, and the
// text conversions between the catalogue's code page 437 and the UTF-8 of a terminal or a file.
#include "cli/entry_facts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <vector>

#include "catalog/records.h"
#include "catalog/store.h"
#include "console/text.h"
#include "console/visible_text.h"
#include "platform/cp437.h"

namespace vexa::cli {
namespace {

// The image the facts are read from (nullptr: the store), with each slot's comment in it.
const catalog::CatalogImage* viewed = nullptr;
// These tables describe the image in `viewed` and are filled by ReadFactsFrom. They hold
// positions, not copies, so they are valid only for that image and only while its records stay in
// place.
std::vector<int> commentOfSlot;         // index into viewed->comments, or -1; element 0 unused
std::vector<std::string> labelsInUtf8;  // by volume, made when first asked for
std::vector<int> entryOfDir;            // by index into viewed->dirs: the slot of its directory entry

std::size_t Index(int n) { return static_cast<std::size_t>(n); }

// Slots are numbered from 1. The image's vectors start at 0, hence slot - 1, while the store's
// table is indexed by the slot itself. The reference lasts only as long as the image or the
// store's record does.
const catalog::FileRec& FileOf(int slot) {
  return viewed != nullptr ? viewed->files[Index(slot - 1)] : *catalog::SlotTable[Index(slot)].file;
}
const catalog::DirRec* DirOf(int slot) {
  if (viewed == nullptr) return catalog::SlotTable[Index(slot)].dir.get();
  // A negative index marks an entry that has no directory record, which callers see as null, just
  // as with the store.
  const int dir = viewed->dirOf[Index(slot - 1)];
  return dir >= 0 ? &viewed->dirs[Index(dir)] : nullptr;
}
const catalog::CommentRec* CommentRecOf(int slot) {
  if (viewed == nullptr) return catalog::SlotTable[Index(slot)].comment.get();
  const int comment = commentOfSlot[Index(slot)];
  return comment >= 0 ? &viewed->comments[Index(comment)] : nullptr;
}
// What the companion knows of the slot's entry, or null.
catalog::ExtraView ExtraOfSlot(int slot) {
  if (viewed == nullptr) return catalog::ExtraOf(slot);
  // The extras may be fewer than the slots, or none at all without a companion, so the index is
  // checked first. Slot 0 wraps round to the largest size_t, fails the same check and gives an
  // empty view.
  return Index(slot - 1) < viewed->extras.size() ? viewed->extras[Index(slot - 1)].get() : catalog::ExtraView();
}
// The directory entry of the entry's chain (the member whose link is 0), or 0 in the root: read
// from the image's table, else by following the links back.
int DirectoryEntryOf(int slot) {
  if (DirOf(slot) == nullptr) return 0;
  if (viewed != nullptr) return entryOfDir[Index(viewed->dirOf[Index(slot - 1)])];
  int entry = slot;
  // Follows the links back to the member whose link is 0: from slot 9 linked to 7, and 7 linked to
  // 4, the result is 4. The step count stops a chain that loops back on itself.
  for (int steps = 0; FileOf(entry).link != 0 && steps < SlotsInView(); ++steps) entry = FileOf(entry).link;
  return entry >= 1 && entry <= SlotsInView() ? entry : 0;
}
catalog::VolumeRun RunOf(int volume) {
  return viewed != nullptr ? viewed->volumes[Index(volume - 1)] : catalog::VolumeTable[Index(volume)];
}

std::string TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Days since 1970-01-01 as the civil year, month and day (proleptic Gregorian).
void CivilDate(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves the start of the count from 1970-01-01 to 0000-03-01. With years that begin in March the
  // leap day is the last day of its year, so the month lengths before it never vary.
  days += 719468;
  // An era is 400 years, or 146097 days. The division has to round down, not towards zero, so that
  // dayOfEra is never negative: day -1 falls in era -1 as its day 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days already passed, so that the division by 365 gives a year from 0 to
  // 399. For 1970-01-01 dayOfEra is 135080 and the result is (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March as 0, and five of them in a row from there have 153 days. Day
  // 306 gives (1530 + 2) / 153 = 10, which becomes January, day 1.
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  month = shifted < 10 ? shifted + 3 : shifted - 9;
  // January and February belong to the March year that began before them, so they need one more:
  // 369 + 4 * 400 + 1 = 1970.
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

// Switches every fact function to the image, or back to the store for null. Only the pointer is
// kept, so the image must outlive its use here, and it must be passed again if its records change,
// as the tables are built only in this call.
void ReadFactsFrom(const catalog::CatalogImage* image) {
  viewed = image;
  commentOfSlot.clear();
  labelsInUtf8.assign(image != nullptr ? Index(image->VolumeCount() + 1) : 0, std::string());
  if (image == nullptr) return;
  commentOfSlot.assign(Index(image->SlotCount() + 1), -1);
  for (std::size_t c = 0; c < image->comments.size(); ++c) {
    const int slot = image->comments[c].slot;
    // A comment that names a slot outside the image is left out. If two name the same slot, the
    // later one is used.
    if (slot >= 1 && slot <= image->SlotCount()) commentOfSlot[Index(slot)] = static_cast<int>(c);
  }
  entryOfDir.assign(image->dirs.size(), 0);
  for (int slot = 1; slot <= image->SlotCount(); ++slot) {
    const int dir = image->dirOf[Index(slot - 1)];
    // Only the entry with link 0 stands for its directory; the others in the chain share its dir
    // index. A directory without such an entry keeps 0, which DirectoryEntryOf passes on.
    if (dir >= 0 && image->files[Index(slot - 1)].link == 0) entryOfDir[Index(dir)] = slot;
  }
}

int SlotsInView() { return viewed != nullptr ? viewed->SlotCount() : catalog::SlotCount; }
int VolumesInView() { return viewed != nullptr ? viewed->VolumeCount() : catalog::VolumeCount; }

std::string ToUtf8(const EntryText& text, HostBytes host) {
  std::string out;
  AppendUtf8(text, out, host);
  return out;
}

void AppendUtf8(const EntryText& text, std::string& out, HostBytes host) {
  // Only host names depend on `host`: they are made visible for display or else copied byte for
  // byte. Code page 437 text is converted the same way for either value.
  if (text.encoding == Encoding::kHost && host == HostBytes::kVisible) {
    console::AppendVisible(text.bytes, out);
    return;
  }
  if (text.encoding == Encoding::kHost) {
    out += text.bytes;
    return;
  }
  // The screen's glyphs in UTF-8, taken from its table once: every name of a catalogue passes here.
  static const std::array<std::string, 256> kGlyphs = [] {
    std::array<std::string, 256> glyphs;
    for (int byte = 0; byte < 256; ++byte) {
      glyphs[static_cast<std::size_t>(byte)] = platform::Cp437ToUtf8(static_cast<std::uint8_t>(byte));
    }
    return glyphs;
  }();
  for (char c : text.bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Printable ASCII is the same in both encodings and skips the table. Control bytes, 0x7F and
    // the upper half go through the glyphs, so a control byte in a stored name is not written as
    // it is.
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += kGlyphs[byte];
    }
  }
}

// Fails at the first malformed sequence or character that has no code, and `out` then holds the
// part converted so far, so it is usable only after true. Each NextUtf8 call moves `at` forward,
// which is what ends the loop.
bool Utf8ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t code = 0;
    if (!console::NextUtf8(utf8, at, code)) return false;
    std::uint8_t byte = 0;
    if (code < 0x80) {
      byte = static_cast<std::uint8_t>(code);
    } else if (!platform::UnicodeToCp437High(code, byte)) {
      return false;
    }
    out += static_cast<char>(byte);
  }
  return true;
}

EntryKindName KindOfSlot(int slot) {
  switch (catalog::KindOf(FileOf(slot))) {
    case catalog::EntryKind::kVolume:
      return EntryKindName::kVolume;
    case catalog::EntryKind::kDirectory:
      return EntryKindName::kDirectory;
    case catalog::EntryKind::kFile:
      break;
  }
  return EntryKindName::kFile;
}

// The enumerator's value is the index, so the words must stay in the order of EntryKindName.
std::string_view KindWord(EntryKindName kind) {
  constexpr std::array<std::string_view, 3> kWords{"volume", "directory", "file"};
  return kWords[static_cast<std::size_t>(kind)];
}

EntryText ShortNameOf(int slot) {
  switch (KindOfSlot(slot)) {
    case EntryKindName::kVolume:
      return {};
    case EntryKindName::kDirectory: {
      const std::string_view path = DirOf(slot) != nullptr ? DirOf(slot)->path.view() : std::string_view();
      // The short name of a directory is the last part of its own path: "DOS\TOOLS" gives "TOOLS".
      // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so "DOS" is taken whole.
      return {std::string(path.substr(path.rfind('\\') + 1)), Encoding::kCp437};
    }
    case EntryKindName::kFile:
      break;
  }
  return {FileOf(slot).name.str(), Encoding::kCp437};
}

// The encoding of the result depends on where the name came from: kHost from the companion, kCp437
// when it falls back to the short name. Callers have to pass the encoding on with the bytes. A
// volume entry gives an empty text.
EntryText LongNameOf(int slot) {
  const catalog::ExtraView extra = KindOfSlot(slot) != EntryKindName::kVolume ? ExtraOfSlot(slot) : nullptr;
  if (!extra || extra.hostName().empty()) return ShortNameOf(slot);
  return {std::string(extra.hostName()), Encoding::kHost};
}

// Empty for an entry in the root. For a directory entry this is the directory's own path, not its
// parent's, which is why ShortNameOf can take the name from it.
EntryText DirectoryPathOf(int slot) {
  const catalog::DirRec* dir = DirOf(slot);
  return {dir != nullptr ? dir->path.str() : std::string(), Encoding::kCp437};
}

EntryText HostPathOf(int slot) {
  if (viewed != nullptr && viewed->extras.empty()) return {{}, Encoding::kHost};  // no companion: none known
  // The host path is kept with the directory's entry, not with each file, so a file reaches it
  // through DirectoryEntryOf.
  const catalog::ExtraView extra = ExtraOfSlot(DirectoryEntryOf(slot));
  return {extra ? std::string(extra.hostPath()) : std::string(), Encoding::kHost};
}

std::string LocationOf(int slot, HostBytes host) {
  std::string location;
  AppendLocation(slot, location, host);
  return location;
}

namespace {

// The entry's directory path: the host's names with "\\" between them, else the stored path.
void AppendPath(int slot, std::string& out, HostBytes host) {
  const EntryText hostPath = HostPathOf(slot);
  if (hostPath.bytes.empty()) {
    AppendUtf8(DirectoryPathOf(slot), out);
    return;
  }
  std::string_view rest = hostPath.bytes;
  // Splits at '/' before converting, so each name is made visible on its own and the separators
  // come out as backslashes: "src/lib" becomes "src\lib". A slash at the end adds no empty part.
  for (bool first = true; first || !rest.empty(); first = false) {
    const std::size_t slash = rest.find('/');
    if (!first) out += '\\';
    AppendUtf8({std::string(rest.substr(0, slash)), Encoding::kHost}, out, host);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
}

}  // namespace

void AppendLocation(int slot, std::string& out, HostBytes host) {
  const int volume = VolumeOfSlot(slot);
  if (viewed == nullptr) {
    AppendUtf8({LabelOf(volume), Encoding::kCp437}, out);
  } else {
    // A decoded catalogue does not change: each label is made once.
    if (labelsInUtf8[Index(volume)].empty()) labelsInUtf8[Index(volume)] = ToUtf8({LabelOf(volume), Encoding::kCp437});
    out += labelsInUtf8[Index(volume)];
  }
  out += ':';
  const EntryKindName kind = KindOfSlot(slot);
  if (kind == EntryKindName::kVolume) return;
  out += '\\';
  const std::size_t before = out.size();
  AppendPath(slot, out, host);
  // The length tells whether AppendPath wrote anything. For a file in the root it did not, and a
  // second backslash here would give LABEL:\\NAME.
  if (out.size() != before) out += '\\';
  if (kind == EntryKindName::kFile) AppendUtf8(LongNameOf(slot), out, host);
}

// Only a file's size is checked against the companion. The same field means something else in
// other records, such as the free kilobytes in a volume entry, and is returned unchanged.
std::int64_t TrueSizeOf(int slot) {
  return KindOfSlot(slot) == EntryKindName::kFile ? catalog::ShownSize(FileOf(slot).size, ExtraOfSlot(slot))
                                                  : FileOf(slot).size;
}

std::int64_t RecordedSizeOf(int slot) { return FileOf(slot).size; }

bool HasHostFacts(int slot) { return KindOfSlot(slot) != EntryKindName::kVolume && static_cast<bool>(ExtraOfSlot(slot)); }

std::string HostTimeOf(int slot) {
  const catalog::ExtraView extra = HasHostFacts(slot) ? ExtraOfSlot(slot) : nullptr;
  if (!extra) return {};
  const std::int64_t seconds = extra.mtimeSeconds();
  // Rounds down so that times before 1970 fall on the right day: -1 gives day -1 with 86399
  // seconds in it, which prints as 1969-12-31T23:59:59. Plain division would give day 0 and a
  // negative time.
  const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t inDay = seconds - days * 86400;
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilDate(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%09dZ", static_cast<long long>(year), month,
                day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                static_cast<long long>(inDay % 60), static_cast<int>(extra.mtimeNanoseconds()));
  return text;
}

std::string StoredNameOf(int slot) { return FileOf(slot).name.str(); }

std::int32_t PackedTimeOf(int slot) { return FileOf(slot).time; }

std::string IsoDateTime(std::int32_t packed) {
  // Unsigned, so that the shifts bring in zeros. From 2044 on the top bit of the packed date is
  // set, and a signed shift would spread it into the year.
  const auto value = static_cast<std::uint32_t>(packed);
  const unsigned date = value >> 16;
  const unsigned time = value & 0xFFFFu;
  const unsigned year = 1980 + (date >> 9);
  // The date half holds 7 bits of years since 1980, 4 of month and 5 of day; the time half 5 of
  // hour, 6 of minute and 5 of seconds in steps of two. 0x5A2163C5 gives 2025-01-01T12:30:10.
  // Values are not checked, so a zero stamp reads 1980-00-00T00:00:00.
  const unsigned fields[] = {(date >> 5) & 0xFu, date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2};
  std::string text = {static_cast<char>('0' + year / 1000), static_cast<char>('0' + year / 100 % 10),
                      static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10)};
  constexpr char kSeparators[] = "--T::";
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    text += kSeparators[i];
    text += static_cast<char>('0' + fields[i] / 10);
    text += static_cast<char>('0' + fields[i] % 10);
  }
  return text;
}

// An entry without a comment and one whose comment is empty both give an empty string.
std::string CommentOf(int slot) {
  const catalog::CommentRec* comment = CommentRecOf(slot);
  return comment != nullptr ? comment->text.str() : std::string();
}

int VolumeOfSlot(int slot) { return FileOf(slot).volume; }

int FirstSlotOf(int volume) { return RunOf(volume).firstSlot; }

int LastSlotOf(int volume) { return RunOf(volume).lastSlot; }

// A volume's first slot is its volume entry, and the label comes from that record. The trailing
// blanks are dropped here, so callers compare and print the bare label.
std::string LabelOf(int volume) { return TrimTrailingBlanks(catalog::VolumeLabelOf(FileOf(FirstSlotOf(volume)))); }

// In a volume entry the size field holds the free space in kilobytes, not a size in bytes.
std::int64_t FreeKilobytesOf(int volume) { return FileOf(FirstSlotOf(volume)).size; }

namespace {
// The extra of the volume's own entry, or null.
catalog::ExtraView VolumeExtraOf(int volume) { return ExtraOfSlot(FirstSlotOf(volume)); }
}  // namespace

std::string VolumeUuidOf(int volume) {
  const catalog::ExtraView extra = VolumeExtraOf(volume);
  return extra ? std::string(extra.fsUuid()) : std::string();
}

std::string MountPathOf(int volume) {
  const catalog::ExtraView extra = VolumeExtraOf(volume);
  return extra ? std::string(extra.mountPath()) : std::string();
}

std::string FsLabelOf(int volume) {
  const catalog::ExtraView extra = VolumeExtraOf(volume);
  return extra ? std::string(extra.fsLabel()) : std::string();
}

// Both sides are trimmed of trailing blanks and put in upper case, so "backup" finds a volume
// labelled "BACKUP". A start below 1 counts as 1, and one past the last volume gives 0, so a
// caller can go on from v + 1 without checking the range.
int NextVolumeLabelled(std::string_view label, int from) {
  const std::string wanted = console::UpperCase(TrimTrailingBlanks(label));
  for (int v = std::max(from, 1); v <= VolumesInView(); ++v) {
    if (console::UpperCase(LabelOf(v)) == wanted) return v;
  }
  return 0;
}

}  // namespace vexa::cli
