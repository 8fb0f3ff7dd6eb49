// The host line of the key "I": the text from the entry's extra, written over row 25 and put
// back at the next key.
#include "browse/host_line.h"

#include <algorithm>
#include <initializer_list>

#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/text.h"
#include "console/visible_text.h"
#include "platform/cp437.h"

namespace vexa::browse {
namespace {

using namespace vexa::catalog;

constexpr int kRowLength = 80;
constexpr int kHostRow = 25;
constexpr std::string_view kCut = "...";

// The known parts joined by two blanks.
std::string JoinKnown(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += "  ";
    text += part;
  }
  return text;
}

// A host text in code page 437, its controls first made visible as vexa find shows them.
std::string HostText(std::string_view host) { return platform::Utf8ToCp437(console::VisibleText(host)); }

// The parts of an entry's host line, by its kind.
std::string HostParts(const FileRec& rec, ExtraView extra) {
  switch (KindOf(rec)) {
    case EntryKind::kVolume:
      return JoinKnown({HostText(extra.fsLabel()), extra.fsUuid().empty() ? "" : "UUID " + HostText(extra.fsUuid()),
                        HostText(extra.mountPath())});
    case EntryKind::kDirectory:
      return JoinKnown(
          {HostText(extra.hostName()), extra.hostPath().empty() ? "" : "(" + HostText(extra.hostPath()) + ")"});
    case EntryKind::kFile: break;
  }
  return HostText(extra.hostName());
}

}  // namespace

std::string HostLineText(int slot) {
  const ExtraView extra = ExtraOf(slot);
  if (!extra) return {};
  const std::string text = HostParts(*SlotTable[static_cast<std::size_t>(slot)].file, extra);
  if (text.size() <= static_cast<std::size_t>(kRowLength)) return text;
  return std::string(kCut) + text.substr(text.size() - (static_cast<std::size_t>(kRowLength) - kCut.size()));
}

void ShowHostLine(BrowserState& state) {
  const int slot = state.last == 0 ? 0 : EntrySlot(state, state.position);
  const std::string text = slot == 0 ? std::string() : HostLineText(slot);
  if (text.empty()) return;
  if (!state.hostLineShown) console::SaveScreen(state.underHostLine);
  state.hostLineShown = true;
  WriteInRole(console::PadRight(text, kRowLength, ' '), 1, kHostRow, console::kBrowserHelpRole);
}

void PutBackHelpLine(BrowserState& state) {
  if (!state.hostLineShown) return;
  state.hostLineShown = false;
  platform::ScreenImage screen;
  console::SaveScreen(screen);
  const std::size_t from = platform::CellOffset(1, kHostRow);
  std::copy_n(state.underHostLine.begin() + static_cast<std::ptrdiff_t>(from), kRowLength * 2,
              screen.begin() + static_cast<std::ptrdiff_t>(from));
  console::RestoreScreen(screen);
}

}  // namespace vexa::browse
