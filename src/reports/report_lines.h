// The text of the reports: the state of one listing, the line each catalogue entry gives in
// the three listings, and the four heading lines of each destination.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos_host.h"

namespace vexa::reports {

// The reports-menu keys of the three listings.
constexpr char kListCatalog = '1';
constexpr char kListVolumeNames = '2';
constexpr char kListSingleVolume = '3';

// One visit to the reports menu, shared by the output routes and ReportLine.
struct ReportContext {
  char kind = kListCatalog;  // the listing being made: '1', '2' or '3'
  dos::DosDate today;        // the system date, taken once when the reports menu is entered
  std::string volumeLabel;   // kind '3': the chosen volume's label, 11 characters, upper case
  bool inVolume = false;     // kind '3': true while the chosen volume's entries are listed
  bool finished = false;     // true when no further entry is to be listed
  std::string line;          // the current entry's line (<= 80 characters); empty: no line
};

// Listing lines: volume and file lines are exactly 80 characters, directory lines 78.
constexpr int kLineLength = 80;
constexpr int kDirectoryLineLength = 78;

// Fills context.line for listing position `position` (1..SlotCount): the slot SortIndex[position],
// or for the single volume, slot `position` itself unless SortKind is "V". The line is empty
// when the entry has no place in the listing, and for a position or slot that holds no entry.
// For kind '3' a volume entry first ends the chosen volume (finished set, inVolume cleared) or
// starts it (inVolume set when its label is volumeLabel).
void ReportLine(ReportContext& context, int position);

// The six digits MMDDYY of a packed DOS date (every year 1980..2107: 1 January 2000 is 010100).
std::string SixDigitDate(std::int32_t time);

// Where a listing goes; the headings differ in their column header, rule and page number.
enum class Destination { kScreen, kPrinter, kDisk };

// The four heading lines of the listing context.kind for the destination: the title with the
// catalogue name and the date (and on the printer the page number), an empty line, the column
// header and the rule (77 dashes on the screen, 80 elsewhere).
std::array<std::string, 4> ReportHeading(const ReportContext& context, Destination destination, int page = 1);

}  // namespace vexa::reports
