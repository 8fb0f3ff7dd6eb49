// The program header drawn by the main menu, the reports menu and the leaving screen.
#include "console/program_header.h"

#include "console/colours.h"
#include "console/frames.h"
#include "console/text.h"
#include "platform/console.h"

namespace vexa::console {
namespace {

constexpr std::string_view kCreditsLine = "a catalogue of every file on every disk you own";

}  // namespace

void DrawProgramHeader() {
  OpenFrameInRole(1, 1, 80, 4, kHeaderFrameRole, "");
  UseColourRole(kHeaderTextRole);
  crt::ClearWindow();
  crt::WriteText(CenterText(kVersionLine, 78));
  crt::EndLine();
  crt::WriteText(CenterText(kCreditsLine, 78));
}

}  // namespace vexa::console
