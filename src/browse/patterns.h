// The pattern search of the browser: the search box and its codes, the pattern language
// ("?" one character, "*" any run; "+" volume labels, "\" word by word, "|" plain) and find next.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::browse {

constexpr std::size_t kPatternLength = 40;

// What the search reads: '1' file names, '2' comments, '3' long names (each entry's name as the
// host gave it, in code page 437; a volume entry's is the volume marker and its file system's
// own label; an entry whose extra does not know it has none); any other value (ESC at the
// choice) gives every entry an empty text, so nothing is found. Program-wide, set only by the
// new-search dialog; it lasts for the rest of the run.
constexpr char kSearchFilenames = '1';
constexpr char kSearchComments = '2';
constexpr char kSearchLongNames = '3';
extern char SearchKind;

// The pattern as typed (at most 40 characters), in upper case (a-z only). Program-wide, set
// only by the new-search dialog (also when its editor ends with ESC); empty at start-up.
extern std::string SearchPattern;

// SearchKind '\0' and SearchPattern empty, as at start-up (for tests and a fresh start).
void ResetSearchState();

// A pattern ready to match: its code character and stars taken out. starred[i] is set when a
// "*" stood right before character i; a "?" right after a star is dropped (A*?B acts as A*B),
// several stars act as one, and a star at the end is lost. "+" puts the volume marker (code 0)
// in front, so only volume entries match; "\" asks for a word-by-word match.
struct PreparedPattern {
  std::string text;
  std::array<bool, kPatternLength + 1> starred{};
  bool wordWise = false;
};
PreparedPattern PreparePattern(std::string_view pattern);

// True when the text matches the prepared pattern from its first character: every pattern
// character in turn, "?" standing for any one character and a star mark letting any run of
// text characters (none included) come before its character; the text may go on after the
// pattern's end. Text letters a-z compare as upper case. An empty pattern matches any text.
bool MatchPattern(const PreparedPattern& pattern, std::string_view text);

// What a search asks of one entry's text: an empty text never matches; otherwise the whole
// text (a plain pattern) or any of its words ("\" patterns) must match.
bool TextMatches(const PreparedPattern& pattern, std::string_view text);

// The next run of non-blank characters of the text from index `position` (0-based) on, which
// then stands just after the word; empty when only blanks are left.
std::string_view NextWord(std::string_view text, std::size_t& position);

// Finds the next entry after SortIndex position `position` whose file name (SearchKind '1'),
// comment ('2') or long name ('3') matches SearchPattern, and makes it the position; otherwise
// the position stays and the not-found report waits for a key. isNew first runs the search box
// (placed on rows 15-20 when the browser's row is below 11, else rows 5-10): the choice and the
// pattern. The box offers and takes "3" only while the catalogue in memory knows host names
// (catalog::CatalogHasHostNames); otherwise it is the box of "1" and "2" alone.
// Every call marks "Srch: " and the pattern's first 9 characters on row 25 of screen buffer 3.
// While SortKind is not "U" the browser hides directory entries, and the search passes over
// them too, so a hit is always an entry the browser can highlight.
void SearchCatalog(bool isNew, int& position, int row);

}  // namespace vexa::browse
