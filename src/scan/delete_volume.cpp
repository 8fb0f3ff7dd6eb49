// Deleting a volume: the "DELETING VOLUME" confirmation box and the removal of the volume's
// run of slots, with the later entries and volumes moved down to keep the catalogue whole.
#include "scan/delete_volume.h"

#include <utility>

#include "catalog/store.h"
#include "console/colours.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/console.h"

namespace vexa::scan {
namespace {

using namespace vexa::catalog;

// Gives back the records of slots first..last. A DirRec goes with its chain's directory entry
// (link 0, dir present), so each is freed once.
void FreeRun(int first, int last) {
  for (int k = first; k <= last; ++k) {
    CatalogSlot& s = SlotTable[static_cast<std::size_t>(k)];
    if (s.file != nullptr && s.file->link == 0 && s.dir != nullptr) FreeRecord(s.dir);
    FreeRecord(s.file);
    FreeRecord(s.comment);
    s = CatalogSlot{};
  }
}

// Moves slots from..SlotCount down by count and brings their numbers along: slot fields, volume
// numbers, chain links, the DirRec heads (through each chain's directory entry) and comments.
void MoveSlotsDown(int from, int count) {
  const int newCount = SlotCount - count;
  for (int k = from; k <= SlotCount; ++k) {
    SlotTable[static_cast<std::size_t>(k - count)] = std::move(SlotTable[static_cast<std::size_t>(k)]);
  }
  for (int k = newCount + 1; k <= SlotCount; ++k) SlotTable[static_cast<std::size_t>(k)] = CatalogSlot{};
  SlotCount = newCount;
  CurrentSlot = SlotCount;
  for (int k = from - count; k <= SlotCount; ++k) {
    CatalogSlot& s = SlotTable[static_cast<std::size_t>(k)];
    s.file->slot = k;
    s.file->volume -= 1;
    if (s.file->link != 0) {
      s.file->link -= count;
    } else if (s.dir != nullptr) {
      s.dir->lastSlot -= count;
    }
    if (s.comment != nullptr) s.comment->slot = k;
  }
}

// The volume table without entry v: later entries shifted down by count slots and one number.
void CloseVolumeGap(int v, int count) {
  for (int w = v + 1; w <= VolumeCount; ++w) {
    VolumeRun run = VolumeTable[static_cast<std::size_t>(w)];
    run.firstSlot -= count;
    run.lastSlot -= count;
    VolumeTable[static_cast<std::size_t>(w - 1)] = run;
  }
  VolumeTable[static_cast<std::size_t>(VolumeCount)] = VolumeRun{};
  --VolumeCount;
  CurrentVolume = VolumeCount;
}

// The box and the question; true when the answer is Y. The box stays for the result line.
bool ConfirmDeletion(const std::string& label, int line) {
  const int top = line < 11 ? 15 : 5;
  console::ShowCursor();
  console::OpenFrameInRole(5, top, 50, top + 5, console::kErrorFrameRole, "[ DELETING VOLUME: ]");
  console::UseColourRole(console::kErrorTextRole);
  crt::ClearWindow();
  crt::WriteText("Volume \"" + console::TrimChar(label, ' ') + "\" and all its files");
  crt::EndLine();
  crt::WriteText("WILL BE DELETED.  Are you sure? (Y/N): ");
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::KeysOf("NYny"), key, extended);
  const char answer = (key == 'y' || key == 'Y') ? 'Y' : 'N';
  crt::WriteChar(static_cast<std::uint8_t>(answer));
  crt::EndLine();
  return answer == 'Y';
}

}  // namespace

void RemoveVolume(int v) {
  if (v < 1 || v > VolumeCount) return;
  const VolumeRun run = VolumeTable[static_cast<std::size_t>(v)];
  const int count = run.lastSlot - run.firstSlot + 1;
  FreeRun(run.firstSlot, run.lastSlot);
  MoveSlotsDown(run.lastSlot + 1, count);
  CloseVolumeGap(v, count);
  CatalogSaved = false;
  RestoreSlotOrder();
}

void DeleteVolume(int& v, int& line) {
  if (v < 1 || v > VolumeCount) return;
  const catalog::FileRef entry = SlotTable[static_cast<std::size_t>(VolumeTable[static_cast<std::size_t>(v)].firstSlot)].file;
  const std::string label = entry == nullptr ? std::string() : VolumeLabelOf(*entry);
  if (ConfirmDeletion(label, line)) {
    crt::WriteText("DELETING " + label);
    const bool wasLast = v == VolumeCount;
    RemoveVolume(v);
    if (wasLast) {
      --v;
      --line;
    }
  } else {
    crt::WriteText("Nothing Done");
    crt::EndLine();
  }
  console::HideCursor();
  console::UseColourRole(console::kMenuTextRole);
}

}  // namespace vexa::scan
