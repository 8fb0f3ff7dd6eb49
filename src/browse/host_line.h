// The key "I" of the browser: what the host gave of the highlighted entry (its long name, a
// directory's whole path, a volume's label, UUID and mount path), on row 25 until the next key.
#pragma once

#include <string>

#include "browse/browser_view.h"

namespace vexa::browse {

// The text of row 25 for the entry in `slot` (code page 437, at most 80 characters; a longer
// text keeps its end after "..."): a file's host name; a directory's host name and, in
// parentheses, its whole host path; a volume's file-system label, "UUID " and the UUID, and the
// host path it was read from, each part there only when known, two blanks apart. A control,
// bidirectional character or byte that is no UTF-8 shows as console::AppendVisible writes it
// ("\033", "\n"), never as a glyph of its byte. Empty when the
// entry's extra knows none of these (an entry loaded from the 1988 files alone).
std::string HostLineText(int slot);

// "I", in every mode: row 25 shows the current entry's host line in the help line's colours,
// the help line under it kept; nothing at all changes when the line would be empty.
void ShowHostLine(BrowserState& state);

// Puts row 25 back as it was before ShowHostLine; nothing when no host line is shown. The
// browser calls it on the key after "I", before acting on that key.
void PutBackHelpLine(BrowserState& state);

}  // namespace vexa::browse
