// The browser's state during one run and what it draws: the line of each entry, the header
// and position texts, which entries are visible, single lines and whole pages.
#pragma once

#include <string>
#include <string_view>

#include "browse/browser.h"
#include "catalog/record_heap.h"
#include "catalog/records.h"
#include "console/colours.h"
#include "platform/terminal.h"

namespace vexa::browse {

constexpr int kListRows = 22;     // list rows 1..22 are screen rows 2..23
constexpr int kLineLength = 78;   // every list line, columns 2..79
constexpr int kHeaderLength = 40; // the header text, row 1 columns 21..60
constexpr int kPageBuffer = 3;    // the screen buffer the pages are built in

// One run of BrowseCatalog. Outside the entry actions only the browser changes it. The current
// position always names a visible entry (when the list is not empty) and the current row is
// the row that shows it, so every action acts on the entry the user sees highlighted.
struct BrowserState {
  BrowseMode mode = BrowseMode::kEditComments;
  int last = 0;        // the last position: SlotCount, or VolumeCount in the volume modes
  int position = 1;    // the current (highlighted) position
  int row = 1;         // the list row holding the highlight, 1..22
  int firstShown = 1;  // the first position the latest page put on a row
  bool holding = false;                     // a comment has been picked up by "M"
  catalog::CommentRef held;                // the picked-up comment; may be absent while holding
  bool ended = false;                       // an action has ended the browser
  bool hostLineShown = false;               // row 25 shows the key "I"'s host line
  platform::ScreenImage underHostLine{};    // the screen before it, for row 25 to be put back
};

// True in the two modes whose positions are volume numbers.
bool ListsVolumes(BrowseMode mode);

// The slot of the entry at a position: SortIndex[position], or the volume entry of volume
// `position`. 0 when the position lies outside 1..last or the tables.
int EntrySlot(const BrowserState& state, int position);

// Directory entries are hidden in the catalogue modes while SortKind is not "U"; every other
// entry at a position 1..last is visible.
bool IsVisible(const BrowserState& state, int position);

// The nearest visible position after (before) `position`; 0 when there is none.
int NextVisible(const BrowserState& state, int position);
int PreviousVisible(const BrowserState& state, int position);
// The visible position `steps` visible entries before a visible position, or the first
// visible one when there are fewer.
int VisibleStepsBack(const BrowserState& state, int position, int steps);
// The visible position `steps` visible entries after a position; 0 when there are fewer.
int VisibleStepsAhead(const BrowserState& state, int position, int steps);
// The number of visible positions from `from` to `to`, both included.
int VisibleBetween(const BrowserState& state, int from, int to);

// The 78-character line of the entry in a slot (volume, directory or file line; a comment
// from the line's 36th character) and its colour role in the mode.
std::string LineText(int slot);
console::ColourRole LineRole(BrowseMode mode, int slot);

// Row 1: the 40-character header text of the current entry (blank for an empty list), and
// the position text, current and last position each right-aligned in the profile's number
// width (4, or 5 in the large profile), joined by "/"; PositionTextLength is its length.
std::string HeaderText(const BrowserState& state);
std::string PositionText(const BrowserState& state);
int PositionTextLength();

// Writes the line of a visible position straight onto list row `row` in its own colour;
// a hidden position writes nothing.
void DrawLine(const BrowserState& state, int row, int position);
void DrawCurrentLine(const BrowserState& state);

// Builds a page in screen buffer 3 (the saved screen with the list rows blanked, then the
// visible entries from position `start` on the rows in turn) and shows it in one step.
// firstShown becomes the first position written; it stays when none was.
void DrawPage(BrowserState& state, int start);

// Writes the text straight onto the screen from (column, row) in the role's colours.
void WriteInRole(std::string_view text, int column, int row, console::ColourRole role);

// The window of the list (columns 2-79, rows 2-23) in the list's text colours.
void UseListWindow();

}  // namespace vexa::browse
