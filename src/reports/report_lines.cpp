// The lines of the three listings (volume, directory and file lines, cut and padded to their
// fixed lengths) and the heading lines of the screen, the printer and the disk file.
#include "reports/report_lines.h"

#include <string_view>

#include "catalog/records.h"
#include "catalog/store.h"
#include "console/text.h"
#include "settings/settings.h"

namespace vexa::reports {
namespace {

using catalog::EntryKind;

constexpr std::string_view kTitleStart = "              *** Catalog  ";
constexpr std::string_view kTitleEnd = "  ***   ";
constexpr std::string_view kTitleGap = "                 ";
constexpr std::string_view kPageText = "       Page ";

constexpr std::string_view kFileColumns = "Filename      Bytes   Date   Volume        Comments";
constexpr std::string_view kDiskFileColumns = "Filename      Bytes   Date Volume          Comments";
constexpr std::string_view kVolumeColumns = "Volume Names               FREE/# of Files   Comments";

constexpr int kScreenRuleLength = 77;
constexpr int kRuleLength = 80;
constexpr int kLabelLength = static_cast<int>(catalog::kLabelLength);

// Decimal, right-aligned in width with leading blanks; a wider number takes the room it needs.
std::string RightAligned(long long value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// Two blanks and the comment, when the slot has one.
std::string CommentPart(const catalog::CatalogSlot& slot, std::string_view separator) {
  if (slot.comment == nullptr) return "";
  return std::string(separator) + slot.comment->text.str();
}

// The 11 characters after a volume entry's marker (blanks included).
std::string LabelOfEntry(const catalog::FileRec& rec) {
  const std::string_view name = rec.name.view();
  return std::string(name.empty() ? name : name.substr(1));
}

// The label of the volume a file belongs to; blanks when the volume number leads nowhere, so a
// damaged record keeps the columns of its line.
std::string LabelOfVolume(int volume) {
  if (volume < 1 || volume > catalog::VolumeCount) return std::string(kLabelLength, ' ');
  const int first = catalog::VolumeTable[static_cast<std::size_t>(volume)].firstSlot;
  if (first < 1 || first > catalog::SlotCount) return std::string(kLabelLength, ' ');
  const catalog::FileRef rec = catalog::SlotTable[static_cast<std::size_t>(first)].file;
  return rec == nullptr ? std::string(kLabelLength, ' ') : LabelOfEntry(*rec);
}

// The number of directory and file entries of a volume (0 for a volume number out of range).
int EntriesOfVolume(int volume) {
  if (volume < 1 || volume > catalog::VolumeCount) return 0;
  const catalog::VolumeRun& run = catalog::VolumeTable[static_cast<std::size_t>(volume)];
  return run.lastSlot - run.firstSlot;
}

std::string VolumeLine(const catalog::CatalogSlot& slot) {
  const catalog::FileRec& rec = *slot.file;
  const std::string text = "VOL-> " + LabelOfEntry(rec) + " FREE/Files " + RightAligned(rec.size, 5) + "K/" +
                           RightAligned(EntriesOfVolume(rec.volume), 4) + " " + CommentPart(slot, "");
  return console::PadRight(text.substr(0, kLineLength), kLineLength, ' ');
}

std::string FileLine(const catalog::CatalogSlot& slot) {
  const catalog::FileRec& rec = *slot.file;
  const std::string size = RightAligned(catalog::ShownSize(rec.size, slot.extra.get()), 7);  // true size if clamped
  const std::string text = console::PadRight(rec.name.view(), 13, ' ') + size + "  " + SixDigitDate(rec.time) + " " +
                           LabelOfVolume(rec.volume) + CommentPart(slot, "  ");
  return console::PadRight(text.substr(0, kLineLength), kLineLength, ' ');
}

std::string DirectoryLine(int slotNumber, const catalog::CatalogSlot& slot) {
  const std::string path = slot.dir == nullptr ? "\\" : "\\" + slot.dir->path.str();
  const std::string text = "<DIR> " + console::PadRight(path, 41, ' ') + catalog::FormatFileDate(slotNumber) +
                           CommentPart(slot, "  ");
  return console::PadRight(text.substr(0, kLineLength), kDirectoryLineLength, ' ');
}

// The slot a listing position means; 0 when the position or the index leads outside the slots.
int SlotForPosition(const ReportContext& context, int position) {
  if (position < 1 || position > catalog::SlotCount) return 0;
  const bool indexed = context.kind != kListSingleVolume || catalog::SortKind == catalog::SortOrder::kVolumeName;
  const int slot = indexed ? catalog::SortIndex[static_cast<std::size_t>(position)] : position;
  return slot >= 1 && slot <= catalog::SlotCount ? slot : 0;
}

// The single volume: a volume entry ends the chosen volume or starts it. The label is compared
// in upper case, as the chosen label is kept, so a volume recorded with a lower-case label
// (as a file system may report it) still lists its entries.
void FollowSingleVolume(ReportContext& context, const catalog::FileRec& rec) {
  if (context.inVolume) {
    context.finished = true;
    context.inVolume = false;
    return;
  }
  context.inVolume = console::UpperCase(LabelOfEntry(rec)) == context.volumeLabel;
}

// The line of an entry as the whole-catalogue listing has it.
std::string CatalogueLine(int slotNumber, const catalog::CatalogSlot& slot, EntryKind kind) {
  switch (kind) {
    case EntryKind::kVolume: return VolumeLine(slot);
    case EntryKind::kDirectory:
      return catalog::SortKind == catalog::SortOrder::kUnsorted ? DirectoryLine(slotNumber, slot) : "";
    case EntryKind::kFile: return FileLine(slot);
  }
  return "";
}

std::string_view ColumnHeader(char kind, Destination destination) {
  if (kind == kListVolumeNames && destination != Destination::kScreen) return kVolumeColumns;
  return destination == Destination::kDisk ? kDiskFileColumns : kFileColumns;
}

std::string TodayText(const dos::DosDate& today) {
  return std::to_string(today.month) + "/" + std::to_string(today.day) + "/" + std::to_string(today.year);
}

}  // namespace

std::string SixDigitDate(std::int32_t time) {
  std::string digits;
  for (char ch : catalog::FormatPackedDate(time)) {
    if (ch != '/') digits.push_back(ch);
  }
  return digits;
}

void ReportLine(ReportContext& context, int position) {
  context.line.clear();
  const int slotNumber = SlotForPosition(context, position);
  if (slotNumber == 0) return;
  const catalog::CatalogSlot& slot = catalog::SlotTable[static_cast<std::size_t>(slotNumber)];
  if (slot.file == nullptr) return;
  const EntryKind kind = catalog::KindOf(*slot.file);
  if (context.kind == kListSingleVolume) {
    if (kind == EntryKind::kVolume) FollowSingleVolume(context, *slot.file);
    if (!context.inVolume) return;
  } else if (context.kind == kListVolumeNames && kind != EntryKind::kVolume) {
    return;
  }
  context.line = CatalogueLine(slotNumber, slot, kind);
}

std::array<std::string, 4> ReportHeading(const ReportContext& context, Destination destination, int page) {
  std::string title = std::string(kTitleStart) + settings::config.CatalogName + std::string(kTitleEnd) +
                      std::string(kTitleGap) + TodayText(context.today);
  if (destination == Destination::kPrinter) title += std::string(kPageText) + RightAligned(page, 3);
  const int rule = destination == Destination::kScreen ? kScreenRuleLength : kRuleLength;
  return {title, "", std::string(ColumnHeader(context.kind, destination)), std::string(static_cast<std::size_t>(rule), '-')};
}

}  // namespace vexa::reports
