// The browser's screen and main loop: the frame, title and help line of each mode, the key
// read that drops keys typed ahead, the movement keys and the dispatch of the action keys.
#include "browse/browser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "browse/browser_view.h"
#include "browse/entry_actions.h"
#include "browse/host_line.h"
#include "browse/patterns.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/console.h"

namespace vexa::browse {
namespace {

using namespace vexa::catalog;

constexpr std::array<std::string_view, 4> kCaptions{"[ EDIT COMMENTS ] ", "[ DISPLAY FILES ] ", "[ DELETE VOLUME ] ",
                                                     "[ SELECT VOLUME ] "};
constexpr int kClassicPositionLength = 9;  // "NNNN/NNNN"

// After the caption: the header's brackets, "Line=" and room for the position text. A wider
// position text (the large profile) takes its room from the blanks after the header text.
std::string TitleRest() {
  const int wider = PositionTextLength() - kClassicPositionLength;
  return "[" + std::string(static_cast<std::size_t>(43 - wider), ' ') + "] Line=" +
         std::string(static_cast<std::size_t>(kClassicPositionLength + wider), ' ');
}
constexpr std::string_view kHelpStart = "[ cursor keys move, <ESC> exits, ";
constexpr int kHeaderColumn = 21;
// The position text ends in column 79, beside the frame's corner.
int PositionColumn() { return 80 - PositionTextLength(); }

constexpr int ModeIndex(BrowseMode mode) { return static_cast<int>(mode) - 1; }

// The help line of the mode and the column it starts in; nothing passes column 80.
void WriteHelpLine(BrowseMode mode) {
  std::string help;
  int column = 20;
  if (ListsVolumes(mode)) {
    help = std::string(kHelpStart) +
           (mode == BrowseMode::kVolumeList ? "D)elete vol, V)ol name change ]" : "<RETURN> to select Volume ]");
  } else {
    help = std::string("Sort [") + static_cast<char>(SortKind) + "]  " + std::string(kHelpStart) +
           " F)ind, N)ext, E)dit]";
    column = 17;
  }
  help.resize(std::min<std::size_t>(help.size(), static_cast<std::size_t>(80 - column + 1)));
  const console::RoleColours colours = console::RoleColour(console::kBrowserHelpRole);
  console::SetCellColours(1, 25, 80, 25, colours.foreground, colours.background);
  WriteInRole(help, column, 25, console::kBrowserHelpRole);
}

// The frame, title and help line, kept in screen buffer 3 for every page drawn later.
void OpenBrowserScreen(BrowseMode mode) {
  console::OpenFrameInRole(1, 1, 80, 24, console::kBrowserFrameRole,
                           std::string(kCaptions[static_cast<std::size_t>(ModeIndex(mode))]) + TitleRest());
  console::UseColourRole(console::kFileLineRole);
  crt::ClearWindow();
  console::HideCursor();
  WriteHelpLine(mode);
  console::SaveScreen(console::ScreenBuffers[kPageBuffer]);
  console::ScreenSaved[kPageBuffer] = true;
}

// The highlight bar: the current row's colours change, its characters stay.
void ShowHighlightAndHeader(const BrowserState& state) {
  const console::RoleColours bar = console::RoleColour(console::kHighlightBarRole);
  console::SetCellColours(2, state.row + 1, 79, state.row + 1, bar.foreground, bar.background);
  WriteInRole(HeaderText(state), kHeaderColumn, 1, console::kBrowserHeaderRole);
  WriteInRole(PositionText(state), PositionColumn(), 1, console::kBrowserFrameRole);
}

// Waits for a key, then reads every key typed ahead of it and keeps only the last.
keys::KeyPress ReadLastKey() {
  keys::KeyPress key = crt::ReadKeyWithScan();
  while (crt::KeyWaiting()) key = crt::ReadKeyWithScan();
  return key;
}

// ---- Movement keys: each counts visible entries, so the highlight stays on the current entry.

void MoveUp(BrowserState& state) {
  const int previous = PreviousVisible(state, state.position);
  if (previous == 0) return;
  DrawCurrentLine(state);
  if (--state.row < 1) {
    crt::MoveCursor(1, 1);
    crt::InsertLine();
    state.row = 1;
  }
  state.position = previous;
  DrawCurrentLine(state);
}

void MoveDown(BrowserState& state) {
  const int next = NextVisible(state, state.position);
  if (next == 0) return;
  DrawCurrentLine(state);
  if (++state.row > kListRows) {
    crt::MoveCursor(1, kListRows);
    crt::EndLine();  // a new line on the window's last row scrolls the window up
    state.row = kListRows;
  }
  state.position = next;
  DrawCurrentLine(state);
}

// Back one page: the new top is 22 visible entries above the present top row.
void PageUp(BrowserState& state) {
  if (state.position <= 1) return;
  const int top = VisibleStepsBack(state, state.position, state.row + kListRows - 1);
  DrawPage(state, top);
  state.position = state.firstShown;
  state.row = 1;
}

// On one page: the new top is the first visible entry below the present bottom row.
void PageDown(BrowserState& state) {
  const int top = VisibleStepsAhead(state, state.position, kListRows + 1 - state.row);
  if (top == 0) return;
  DrawPage(state, top);
  state.position = state.firstShown;
  state.row = 1;
}

void GoHome(BrowserState& state) {
  if (state.position <= 1) return;
  DrawPage(state, 1);
  state.position = state.firstShown;
  state.row = 1;
}

// The last visible entry on the bottom row (or on the row after the others when fewer fit).
void GoEnd(BrowserState& state) {
  const int lastVisible = PreviousVisible(state, state.last + 1);
  if (lastVisible <= state.position) return;
  const int top = VisibleStepsBack(state, lastVisible, kListRows - 1);
  DrawPage(state, top);
  state.row = VisibleBetween(state, top, lastVisible);
  state.position = lastVisible;
}

// After a search: the hit on row 11, or on its own row when fewer visible entries precede it.
void PlaceAfterSearch(BrowserState& state) {
  UseListWindow();
  const int rank = state.last == 0 ? 1 : VisibleBetween(state, 1, state.position);
  if (rank < 11) {
    DrawPage(state, 1);
    state.row = std::max(rank, 1);
  } else {
    DrawPage(state, VisibleStepsBack(state, state.position, 10));
    state.row = 11;
  }
}

struct MovementKey {
  std::uint8_t scan;
  void (*run)(BrowserState&);
};
constexpr std::array<MovementKey, 6> kMovementKeys{{
    {keys::kUp, MoveUp},
    {keys::kDown, MoveDown},
    {keys::kPgUp, PageUp},
    {keys::kPgDn, PageDown},
    {keys::kHome, GoHome},
    {keys::kEnd, GoEnd},
}};

// ---- Character keys.

void NewSearch(BrowserState& state) {
  SearchCatalog(true, state.position, state.row);
  PlaceAfterSearch(state);
}

void FindNext(BrowserState& state) {
  SearchCatalog(false, state.position, state.row);
  PlaceAfterSearch(state);
}

void EndBrowser(BrowserState& state) { state.ended = true; }

void SelectAndEnd(BrowserState& state) {
  if (state.mode == BrowseMode::kSelectVolume) SelectVolume(state);
  state.ended = true;
}

// The bit of a mode in a key's set of modes.
constexpr std::uint8_t ModeBit(BrowseMode mode) { return static_cast<std::uint8_t>(1U << ModeIndex(mode)); }

constexpr std::uint8_t kCatalogModes = ModeBit(BrowseMode::kEditComments) | ModeBit(BrowseMode::kDisplayFiles);
constexpr std::uint8_t kVolumeListMode = ModeBit(BrowseMode::kVolumeList);
constexpr std::uint8_t kNotSelectMode = kCatalogModes | kVolumeListMode;
constexpr std::uint8_t kAllModes = kNotSelectMode | ModeBit(BrowseMode::kSelectVolume);

struct CharacterKey {
  std::uint8_t ch;     // upper case
  std::uint8_t modes;  // ModeBit of each mode the key works in
  void (*run)(BrowserState&);
};
constexpr std::array<CharacterKey, 12> kCharacterKeys{{
    {'E', kAllModes, EditComment},
    {'C', kAllModes, EditComment},
    {'M', kNotSelectMode, MoveComment},
    {'S', kCatalogModes, NewSearch},
    {'F', kCatalogModes, NewSearch},
    {'N', kCatalogModes, FindNext},
    {'L', kCatalogModes, FindNext},
    {'D', kVolumeListMode, DeleteCurrentVolume},
    {'V', kVolumeListMode, RenameVolume},
    {'I', kAllModes, ShowHostLine},
    {keys::kEnter, kAllModes, SelectAndEnd},
    {keys::kEscape, kAllModes, EndBrowser},
}};

void ActOnKey(BrowserState& state, keys::KeyPress key) {
  if (key.ch == 0) {
    for (const MovementKey& m : kMovementKeys) {
      if (m.scan == key.scan) m.run(state);
    }
    return;
  }
  const std::uint8_t ch = console::UpperCase(key.ch);
  for (const CharacterKey& k : kCharacterKeys) {
    if (k.ch == ch && (k.modes & ModeBit(state.mode)) != 0) k.run(state);
  }
}

}  // namespace

void BrowseCatalog(BrowseMode mode) {
  BrowserState state;
  state.mode = mode;
  OpenBrowserScreen(state.mode);
  state.last = ListsVolumes(state.mode) ? VolumeCount : SlotCount;
  DrawPage(state, 1);
  state.position = state.last == 0 ? 1 : state.firstShown;
  state.row = 1;
  while (!state.ended) {
    ShowHighlightAndHeader(state);
    const keys::KeyPress key = ReadLastKey();
    PutBackHelpLine(state);  // a host line shown by "I" lasts until this key
    ActOnKey(state, key);
  }
  DropHeldComment(state);
  console::ShowCursor();
}

void BrowseCatalog(int mode) {
  if (mode < static_cast<int>(BrowseMode::kEditComments) || mode > static_cast<int>(BrowseMode::kSelectVolume)) return;
  BrowseCatalog(static_cast<BrowseMode>(mode));
}

}  // namespace vexa::browse
