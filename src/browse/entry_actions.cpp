// The browser's entry actions: comments edited and moved, volumes renamed in the catalogue,
// deleted and selected, each on the entry the highlight shows.
#include "browse/entry_actions.h"

#include <algorithm>

#include "catalog/store.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "platform/console.h"
#include "scan/delete_volume.h"

namespace vexa::browse {

std::string SelectedVolumeName;

void ResetSelectionState() { SelectedVolumeName.clear(); }

namespace {

using namespace vexa::catalog;

constexpr int kFieldColumn = 35;  // "[" at screen column 36, the text from column 37

// The slot of the current entry, or nullptr for an empty list.
CatalogSlot* CurrentSlotOf(const BrowserState& state) {
  if (state.last == 0) return nullptr;
  const int slot = EntrySlot(state, state.position);
  if (slot < 1 || slot > SlotCount) return nullptr;
  CatalogSlot& s = SlotTable[static_cast<std::size_t>(slot)];
  return s.file == nullptr ? nullptr : &s;
}

// Edits text in the field on the current row with the cursor shown.
void EditOnCurrentRow(const BrowserState& state, std::string& text, int maxLength) {
  console::ShowCursor();
  std::uint8_t last = 0;
  console::EditLine(text, maxLength, kFieldColumn, state.row - 1, console::kEnterOnly, last);
  console::HideCursor();
}

}  // namespace

void EditComment(BrowserState& state) {
  CatalogSlot* s = CurrentSlotOf(state);
  if (s == nullptr) return;
  CatalogSaved = false;
  std::string text = s->comment == nullptr ? std::string() : s->comment->text.str();
  EditOnCurrentRow(state, text, static_cast<int>(kCommentLength));
  if (s->comment == nullptr) {
    s->comment = NewRecord<CommentRec>();
    if (s->comment == nullptr) {
      state.ended = true;
      return;
    }
  }
  s->comment->text = text;
  s->comment->slot = s->file->slot;
  DrawCurrentLine(state);
}

void MoveComment(BrowserState& state) {
  CatalogSlot* s = CurrentSlotOf(state);
  if (s == nullptr) return;
  if (!state.holding) {
    state.held = s->comment;
    s->comment = nullptr;
    state.holding = true;
    return;
  }
  if (s->comment != state.held) FreeRecord(s->comment);
  s->comment = state.held;
  if (s->comment != nullptr) s->comment->slot = s->file->slot;
  state.held = nullptr;
  state.holding = false;
  CatalogSaved = false;
  DrawCurrentLine(state);
}

void DropHeldComment(BrowserState& state) {
  if (state.holding && state.held != nullptr) {
    FreeRecord(state.held);
    CatalogSaved = false;
  }
  state.held = nullptr;
  state.holding = false;
}

void RenameVolume(BrowserState& state) {
  if (state.mode != BrowseMode::kVolumeList) return;
  CatalogSlot* s = CurrentSlotOf(state);
  if (s == nullptr) return;
  std::string label = VolumeLabelOf(*s->file);
  EditOnCurrentRow(state, label, static_cast<int>(kLabelLength));
  s->file->name = VolumeEntryName(console::UpperCase(label));
  CatalogSaved = false;
  DrawCurrentLine(state);
}

void DeleteCurrentVolume(BrowserState& state) {
  if (state.mode != BrowseMode::kVolumeList || state.last == 0) return;
  scan::DeleteVolume(state.position, state.row);
  UseListWindow();
  state.last = VolumeCount;
  // The list keeps its place; a highlight that fell off the top row, or off an emptied list,
  // comes back to the first row.
  state.position = std::max(state.position, 1);
  state.row = std::max(state.row, 1);
  DrawPage(state, state.position - state.row + 1);
}

void SelectVolume(BrowserState& state) {
  const CatalogSlot* s = CurrentSlotOf(state);
  if (s == nullptr || state.mode != BrowseMode::kSelectVolume) return;
  SelectedVolumeName = s->file->name.str();
}

}  // namespace vexa::browse
