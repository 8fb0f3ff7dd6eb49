// The browser's lines, header and position texts, the visibility of entries and the drawing
// of single lines and whole pages.
#include "browse/browser_view.h"

#include <algorithm>

#include "catalog/store.h"
#include "console/direct.h"
#include "console/text.h"
#include "platform/console.h"

namespace vexa::browse {
namespace {

using namespace vexa::catalog;
using console::PadRight;

constexpr char kArrow = '\x10';  // shown as a right-pointing triangle
constexpr int kListLeft = 2;
constexpr int kListRight = 79;
constexpr int kListTop = 2;

// Checks the number against both the live count and the profile's limit before it indexes the
// table. Slot 0, which EntrySlot gives for no entry, ends as nullptr here; a pointer that does
// come back has a file record, so callers use s->file unchecked.
const CatalogSlot* SlotAt(int slot) {
  if (slot < 1 || slot > SlotCount || slot > ActiveLimits().slots) return nullptr;
  const CatalogSlot& s = SlotTable[static_cast<std::size_t>(slot)];
  return s.file == nullptr ? nullptr : &s;
}

// The number right-aligned in width columns; wider numbers are written whole.
std::string RightAligned(long long value, int width) {
  std::string digits = std::to_string(value);
  // The size test also keeps the unsigned subtraction from wrapping when the number is wider than
  // its column.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

// A comment after the two blanks that precede it, or nothing.
std::string CommentPart(const CatalogSlot& s) {
  if (s.comment == nullptr) return "";
  return "  " + s.comment->text.str();
}

std::string VolumeLine(const CatalogSlot& s) {
  std::string line = "VOL -";
  line += kArrow;
  line += ' ';
  line += PadRight(VolumeLabelOf(*s.file), static_cast<int>(kLabelLength), ' ');
  line += " FREE ";
  line += kArrow;
  line += ' ';
  line += RightAligned(s.file->size, 5);
  line += " K  ";
  // Added without CommentPart, because " K  " already ends in the two blanks. The parts before it
  // take 5 + 2 + 11 + 6 + 2 + 5 + 4 = 35 characters, so the comment starts at the 36th unless the
  // size needs more than 5 digits.
  if (s.comment != nullptr) line += s.comment->text.str();
  return line;
}

std::string DirectoryLine(const CatalogSlot& s, int slot) {
  std::string path = "\\";
  // The stored path has no leading backslash; an entry without a directory record shows as the
  // root, "\".
  if (s.dir != nullptr) path += s.dir->path.str();
  return "<DIR> " + PadRight(path, 41, ' ') + FormatFileDate(slot) + CommentPart(s);
}

// The size column holds the true size where the record's is clamped; a wider number shifts the
// rest of the line as any large size does.
std::string FileLine(const CatalogSlot& s, int slot) {
  return PadRight(s.file->name.view(), 15, ' ') + RightAligned(ShownSize(s.file->size, s.extra.get()), 8) + "  " +
         FormatFileDate(slot) + CommentPart(s);
}

// The label of an entry's volume for the header: the volume entry's name trimmed of blanks,
// then without its marker. Empty when the volume number names no volume.
std::string VolumeLabelForHeader(const FileRec& rec) {
  const int volume = rec.volume;
  if (volume < 1 || volume > VolumeCount) return "";
  const CatalogSlot* entry = SlotAt(VolumeTable[static_cast<std::size_t>(volume)].firstSlot);
  if (entry == nullptr) return "";
  const std::string trimmed = console::TrimChar(entry->file->name.view(), ' ');
  // The marker in front is not a blank, so it survives the trim and is dropped here. An empty name
  // is returned as it is, since substr(1) on it would throw.
  return trimmed.empty() ? trimmed : trimmed.substr(1);
}

}  // namespace

void WriteInRole(std::string_view text, int column, int row, console::ColourRole role) {
  const console::RoleColours colours = console::RoleColour(role);
  console::WriteDirect(console::kAcross, text, column, row, colours.foreground, colours.background);
}

bool ListsVolumes(BrowseMode mode) { return mode == BrowseMode::kVolumeList || mode == BrowseMode::kSelectVolume; }

int EntrySlot(const BrowserState& state, int position) {
  // state.last is a copy of a count taken earlier, so the position is tested against it and then
  // against the live count and limit of the table it indexes.
  if (position < 1 || position > state.last) return 0;
  if (ListsVolumes(state.mode)) {
    if (position > VolumeCount || position > ActiveLimits().volumes) return 0;
    return VolumeTable[static_cast<std::size_t>(position)].firstSlot;
  }
  if (position > SlotCount || position > ActiveLimits().slots) return 0;
  return SortIndex[static_cast<std::size_t>(position)];
}

bool IsVisible(const BrowserState& state, int position) {
  const CatalogSlot* s = SlotAt(EntrySlot(state, position));
  if (s == nullptr) return false;
  if (ListsVolumes(state.mode) || SortKind == SortOrder::kUnsorted) return true;
  return KindOf(*s->file) != EntryKind::kDirectory;
}

int NextVisible(const BrowserState& state, int position) {
  for (int p = position + 1; p <= state.last; ++p) {
    if (IsVisible(state, p)) return p;
  }
  return 0;
}

int PreviousVisible(const BrowserState& state, int position) {
  // Starting from state.last + 1 is allowed and finds the last visible entry, as GoEnd does.
  for (int p = position - 1; p >= 1; --p) {
    if (IsVisible(state, p)) return p;
  }
  return 0;
}

int VisibleStepsBack(const BrowserState& state, int position, int steps) {
  // PageUp from row 5 asks for 5 + 22 - 1 = 26 steps: 4 reach the top row and 22 more reach the
  // new top.
  for (int p = PreviousVisible(state, position); steps > 0 && p != 0; p = PreviousVisible(state, p)) {
    position = p;
    --steps;
  }
  return position;
}

int VisibleStepsAhead(const BrowserState& state, int position, int steps) {
  // The loop must stop at 0, because NextVisible from 0 would begin again at the first entry.
  // PageDown from row 5 asks for 22 + 1 - 5 = 18 steps, which lands just below row 22.
  for (; steps > 0 && position != 0; --steps) position = NextVisible(state, position);
  return position;
}

// Counted from a page's top position, the result is the list row of `to`; GoEnd and
// PlaceAfterSearch rely on this. Positions outside the list count as nothing.
int VisibleBetween(const BrowserState& state, int from, int to) {
  int count = 0;
  for (int p = from; p <= to; ++p) count += IsVisible(state, p) ? 1 : 0;
  return count;
}

std::string LineText(int slot) {
  const CatalogSlot* s = SlotAt(slot);
  if (s == nullptr) return std::string(kLineLength, ' ');
  std::string line;
  switch (KindOf(*s->file)) {
    case EntryKind::kVolume:
      line = VolumeLine(*s);
      break;
    case EntryKind::kDirectory:
      line = DirectoryLine(*s, slot);
      break;
    case EntryKind::kFile:
      line = FileLine(*s, slot);
      break;
  }
  // The blanks wipe what a longer line left on the same row.
  return PadRight(line, kLineLength, ' ');
}

console::ColourRole LineRole(BrowseMode mode, int slot) {
  const CatalogSlot* s = SlotAt(slot);
  if (s == nullptr) return console::kFileLineRole;
  switch (KindOf(*s->file)) {
    case EntryKind::kVolume:
      return ListsVolumes(mode) ? console::kFileLineRole : console::kVolumeLineRole;
    case EntryKind::kDirectory:
      return console::kDirectoryLineRole;
    case EntryKind::kFile:
      break;
  }
  return console::kFileLineRole;
}

std::string HeaderText(const BrowserState& state) {
  const CatalogSlot* s = state.last == 0 ? nullptr : SlotAt(EntrySlot(state, state.position));
  if (s == nullptr) return std::string(kHeaderLength, ' ');
  std::string text;
  if (ListsVolumes(state.mode)) {
    const VolumeRun& run = VolumeTable[static_cast<std::size_t>(state.position)];
    // firstSlot is the volume's own entry, so the plain difference leaves it out: a run of slots
    // 10 to 14 gives 4. The position is a valid index here, since EntrySlot has already accepted
    // it.
    text = std::string("Number of Files ") + kArrow + ' ' + RightAligned(run.lastSlot - run.firstSlot, 5);
  } else {
    text = std::string("VOL\\PATH ") + kArrow + ' ' + VolumeLabelForHeader(*s->file) + "\\";
    if (s->dir != nullptr) text += s->dir->path.str();
  }
  return PadRight(text, kHeaderLength, ' ');
}

// Two numbers and the slash: width 4 gives 9, width 5 gives 11. The title's blanks and the column
// of the position text are both worked out from this length.
int PositionTextLength() { return 2 * ActiveLimits().numberWidth + 1; }

std::string PositionText(const BrowserState& state) {
  const int width = ActiveLimits().numberWidth;
  return RightAligned(state.position, width) + "/" + RightAligned(state.last, width);
}

void DrawLine(const BrowserState& state, int row, int position) {
  if (!IsVisible(state, position)) return;
  const int slot = EntrySlot(state, position);
  WriteInRole(LineText(slot), kListLeft, row + 1, LineRole(state.mode, slot));
}

// Rewriting the line in its own colours also removes the highlight bar, so MoveUp and MoveDown
// call this before they leave a row.
void DrawCurrentLine(const BrowserState& state) { DrawLine(state, state.row, state.position); }

// Leaves position and row alone; the caller must set them afterwards, usually from firstShown,
// because `start` itself may be hidden.
void DrawPage(BrowserState& state, int start) {
  platform::ScreenImage& page = console::ScreenBuffers[kPageBuffer];
  const console::RoleColours blank = console::RoleColour(console::kFileLineRole);
  // The buffer keeps the previous page, so without this fill a shorter page would show old lines
  // below its own.
  console::FillCells(page, kListLeft, kListTop, kListRight, kListTop + kListRows - 1, ' ', blank.foreground,
                     blank.background);
  int row = 1;
  // `start` can be below 1: after a volume deletion, position 3 on row 5 asks for 3 - 5 + 1 = -1,
  // and the page then begins at 1.
  for (int p = std::max(start, 1); p <= state.last && row <= kListRows; ++p) {
    if (!IsVisible(state, p)) continue;
    if (row == 1) state.firstShown = p;
    const int slot = EntrySlot(state, p);
    const console::RoleColours colours = console::RoleColour(LineRole(state.mode, slot));
    console::WriteToBuffer(page, console::kAcross, LineText(slot), kListLeft, row + 1, colours.foreground,
                           colours.background);
    ++row;
  }
  // This puts back the saved title row too, so the header and position texts are gone until
  // ShowHighlightAndHeader writes them again on the next pass of the main loop.
  console::RestoreScreen(page);
}

void UseListWindow() {
  // Keeps the line insertion of MoveUp and the scrolling of MoveDown inside the frame; both count
  // their rows from the window's top.
  crt::SetWindow(kListLeft, kListTop, kListRight, kListTop + kListRows - 1);
  console::UseColourRole(console::kFileLineRole);
}

}  // namespace vexa::browse
