// Comments an update could not carry over: kept as lines of a text file beside the catalogue
// (NAME.LOS in the catalogue directory), and the message after the update that counts them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_host.h"

namespace vexa::scan {

// Appended to CatalogName, as the catalogue's own files are named: CAT.LOS for catalogue CAT.
constexpr std::string_view kDroppedCommentsExtension = ".LOS";

// One comment whose entry the update did not find on the disk again.
struct DroppedComment {
  std::string label;  // the volume's label, the 11 characters as catalogued
  std::string path;   // the old entry: "\SRC\OLD.C", "\OLD.C" in the root, "\SRC\" a directory
  std::string text;   // the comment
};

// The old path of an entry from its directory path ("" for the root) and name (the directory
// marker for a directory's own entry, which ends its path with a backslash).
std::string OldEntryPath(std::string_view directory, std::string_view name);

// One line of the file, without its line end: the date as YYYY-MM-DD, a tab, the label, a tab,
// the old path, a tab, the comment. A control byte inside a field (a tab, CR, LF, ESC ...) or
// DEL is written as a blank, so every comment stays one line of four fields and the file can be
// shown on a terminal as it is.
std::string DroppedCommentLine(const dos::DosDate& date, const DroppedComment& comment);

// CatalogName + ".LOS".
std::string DroppedCommentsFileName();

// Appends one line per comment (dated today) to the file in the catalogue directory, making the
// directory (its last level, as a save does) when it is missing. A relative catalogue path is
// taken from the start-up directory, as a save takes it; the current drive and its directory
// are given back afterwards. False, with the I/O code pending, when a line could not be kept.
bool AppendDroppedComments(const std::vector<DroppedComment>& comments);

// After an update that dropped comments: appends them, then writes at the cursor (the update's
// message box) " N comments had no entry left: kept in NAME.LOS" and waits for a key. When
// the file could not be written, the message says they were lost and the error box shows why
// before that key.
void KeepDroppedComments(const std::vector<DroppedComment>& comments);

}  // namespace vexa::scan
