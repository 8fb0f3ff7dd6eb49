// The pattern search: the search box, the preparation of a typed pattern, the matcher, the
// plain and word-by-word scans and the not-found reports.
#include "browse/patterns.h"

#include <algorithm>

#include "browse/browser_view.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace vexa::browse {

char SearchKind = '\0';
std::string SearchPattern;

void ResetSearchState() {
  SearchKind = '\0';
  SearchPattern.clear();
}

namespace {

using namespace vexa::catalog;

constexpr int kMarkLength = 9;  // pattern characters shown after "Srch: "

enum class BoxResult { kSearch, kNoChoice, kNoPattern };

constexpr std::string_view kChoices = "1) Filenames         2) Comments";
constexpr std::string_view kLongNameChoice = "    3) Long names";

// What the box writes after "Your choice: " for each kind.
std::string_view ChoiceText(std::uint8_t kind) {
  if (kind == kSearchLongNames) return "Find Long Name";
  return kind == kSearchFilenames ? "Find Filename" : "Find Comment";
}

// The search box: the choice of what to search ("3" only while host names are in memory),
// then the pattern; ESC at either ends the search.
BoxResult RunSearchBox(int row) {
  const int y = row < 11 ? 15 : 5;
  const bool longNames = CatalogHasHostNames();
  console::OpenFrameInRole(3, y, 55, y + 5, console::kDialogFrameRole, "[ SEARCH ]");
  console::UseColourRole(console::kDialogTextRole);
  crt::ClearWindow();
  console::MessageBoxOpen = true;
  crt::WriteText(std::string(kChoices) + (longNames ? std::string(kLongNameChoice) : std::string()));
  crt::EndLine();
  crt::WriteText("ESC to Quit");
  crt::EndLine();
  crt::WriteText("Your choice: ");

  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::KeysOf(longNames ? "123\x1b" : "12\x1b"), key, extended);
  SearchKind = static_cast<char>(key);
  if (key == keys::kEscape) return BoxResult::kNoChoice;

  crt::WriteText(ChoiceText(key));
  crt::EndLine();
  crt::WriteText("Enter Search String:");
  crt::EndLine();
  crt::MoveCursor(1, 1);
  console::UseColourRole(console::kDialogHighlightRole);
  crt::WriteText("Codes: + Vol, \\ Word, ? Any, * Repeat Any");
  console::UseColourRole(console::kDialogTextRole);

  console::ShowCursor();
  std::string typed;
  std::uint8_t last = 0;
  console::EditLine(typed, static_cast<int>(kPatternLength), 4, 3, console::KeysOf("\r\x1b"), last);
  console::HideCursor();
  SearchPattern = console::UpperCase(typed);
  return last == keys::kEscape ? BoxResult::kNoPattern : BoxResult::kSearch;
}

void MarkPatternOnHelpLine() {
  const console::RoleColours help = console::RoleColour(console::kBrowserHelpRole);
  const std::string mark = "Srch: " + console::PadRight(SearchPattern, kMarkLength, ' ');
  console::WriteToBuffer(console::ScreenBuffers[kPageBuffer], console::kAcross, mark, 1, 25, help.foreground,
                         help.background);
}

// The long name of an entry as the search reads it: the host's name in code page 437, for a
// volume entry the marker and its file system's label (so "+" finds volumes); empty when unknown.
std::string LongNameText(const CatalogSlot& s) {
  if (!s.extra) return {};
  if (KindOf(*s.file) != EntryKind::kVolume) return platform::Utf8ToCp437(s.extra->hostName());
  if (s.extra->fsLabel().empty()) return {};
  return kVolumeMarker + platform::Utf8ToCp437(s.extra->fsLabel());
}

// The text a position offers to the search: its name, its comment or its long name, or nothing.
std::string SearchText(int position) {
  const CatalogSlot& s = SlotTable[static_cast<std::size_t>(SortIndex[static_cast<std::size_t>(position)])];
  if (s.file == nullptr) return {};
  if (SearchKind == kSearchFilenames) return s.file->name.str();
  if (SearchKind == kSearchComments && s.comment != nullptr) return s.comment->text.str();
  if (SearchKind == kSearchLongNames) return LongNameText(s);
  return {};
}

}  // namespace

bool TextMatches(const PreparedPattern& pattern, std::string_view text) {
  if (text.empty()) return false;
  if (!pattern.wordWise) return MatchPattern(pattern, text);
  std::size_t at = 0;
  for (std::string_view word = NextWord(text, at); !word.empty(); word = NextWord(text, at)) {
    if (MatchPattern(pattern, word)) return true;
  }
  return false;
}

namespace {

// The first position after `from` whose text matches; 0 when none does. Entries the browser
// hides (directory entries of a sorted catalogue) have no line to highlight: they are passed over.
int ScanFrom(const PreparedPattern& pattern, int from) {
  BrowserState list;
  list.last = SlotCount;
  for (int p = from + 1; p <= SlotCount && p <= ActiveLimits().slots; ++p) {
    if (IsVisible(list, p) && TextMatches(pattern, SearchText(p))) return p;
  }
  return 0;
}

void WaitAnyKey() {
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::kAnyKey, key, extended);
}

void ReportNotFound(bool wordWise) {
  if (wordWise) {
    crt::WriteText("Not Found - press any key");
    crt::EndLine();
    WaitAnyKey();
  }
  console::OpenMessageBox("Find Next");
  crt::EndLine();
  crt::WriteText(" [" + SearchPattern + "] Not Found - press any key");
  crt::EndLine();
  console::MessageBoxOpen = false;
  WaitAnyKey();
}

}  // namespace

PreparedPattern PreparePattern(std::string_view pattern) {
  PreparedPattern prepared;
  std::string& p = prepared.text;
  p.assign(pattern.substr(0, kPatternLength));
  const char code = p.empty() ? '\0' : p.front();
  if (code == '+' || code == '\\' || code == '|') p.erase(0, 1);
  if (code == '+') p.insert(p.begin(), kVolumeMarker);
  prepared.wordWise = code == '\\';

  // Each star marks the character that takes its place; a "?" at a marked place goes too
  // (unless it is all that is left), and the character after it takes over the mark.
  std::size_t k = 0;
  while (k < p.size()) {
    if (p[k] == '*') {
      p.erase(k, 1);
      if (k < prepared.starred.size()) prepared.starred[k] = true;
    } else if (prepared.starred[k] && p[k] == '?' && p.size() > 1) {
      p.erase(k, 1);
    } else {
      ++k;
    }
  }
  for (std::size_t i = p.size(); i < prepared.starred.size(); ++i) prepared.starred[i] = false;
  return prepared;
}

// Matches left to right, going back to the latest star on a mismatch: that star then takes
// one more text character than on the previous attempt. Only the latest star needs retrying,
// because it can absorb any run the earlier stars could.
bool MatchPattern(const PreparedPattern& pattern, std::string_view text) {
  const std::string& p = pattern.text;
  const std::size_t m = p.size();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t star = m;     // the pattern index of the latest star mark reached; m: none
  std::size_t starFrom = 0; // the text index the latest star's run started at
  while (i < m) {
    if (pattern.starred[i] && star != i) {
      star = i;
      starFrom = j;
    }
    if (j < n && (p[i] == '?' || p[i] == console::UpperCase(text[j]))) {
      ++i;
      ++j;
    } else if (star < m && starFrom < n) {
      i = star;
      j = ++starFrom;
    } else {
      return false;
    }
  }
  return true;
}

std::string_view NextWord(std::string_view text, std::size_t& position) {
  while (position < text.size() && text[position] == ' ') ++position;
  const std::size_t start = std::min(position, text.size());
  while (position < text.size() && text[position] != ' ') ++position;
  return text.substr(start, position - start);
}

void SearchCatalog(bool isNew, int& position, int row) {
  console::MessageBoxOpen = false;
  const BoxResult box = isNew ? RunSearchBox(row) : BoxResult::kSearch;
  if (box == BoxResult::kNoChoice) return;
  MarkPatternOnHelpLine();
  if (box == BoxResult::kNoPattern || SearchPattern.empty()) return;
  const PreparedPattern pattern = PreparePattern(SearchPattern);
  const int hit = ScanFrom(pattern, position);
  if (hit != 0) {
    position = hit;
    return;
  }
  ReportNotFound(pattern.wordWise);
}

}  // namespace vexa::browse
