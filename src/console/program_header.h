// The program header: the framed version and credits lines on rows 1-4 above every menu and
// left on the screen when the program ends.
#pragma once

#include <string_view>

namespace vexa::console {

// The version line of the program header, also part of `vexa --version`.
inline constexpr std::string_view kVersionLine = "Vexa  Version 1.00   7/10/88";

// The framed program header on rows 1-4: version line and credits line, centred. The window is
// left on its interior (columns 2-79, rows 2-3) in the header's text colours.
void DrawProgramHeader();

}  // namespace vexa::console
