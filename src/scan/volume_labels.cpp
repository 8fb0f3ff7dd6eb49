// The label dialogs: the write test and the manual name for a disk that cannot be written, the
// naming dialog with its rename question, and writing a new label to the disk.
#include "scan/volume_labels.h"

#include <string_view>

#include "catalog/store.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos_labels.h"
#include "platform/keys.h"
#include "settings/settings.h"

namespace vexa::scan {
namespace {

constexpr int kLabelLength = 11;
constexpr int kNewLabelColumn = 26;
constexpr int kManualNameColumn = 19;
constexpr int kFieldRow = 2;  // the fields stand on the box's third line

constexpr console::KeySet kYesNo = console::KeysOf("NYny");

void WriteLine(std::string_view text) {
  crt::WriteText(text);
  crt::EndLine();
}

// A typed label as it is recorded: upper case, padded with blanks to 11 characters.
std::string TypedLabel(std::string_view text) { return console::PadRight(console::UpperCase(text), kLabelLength, ' '); }

// Waits for N, Y, n or y and gives it in upper case.
std::uint8_t AskYesNo() {
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(kYesNo, key, extended);
  return console::UpperCase(key);
}

// Plain key reading until ESC, Y, y or Enter; a key without a character counts as its two
// codes, each judged on its own. True for ESC.
bool WaitEscOrAccept() {
  for (;;) {
    const std::uint8_t key = crt::ReadKey();
    if (key == keys::kEscape) return true;
    if (key == 'Y' || key == 'y' || key == keys::kEnter) return false;
  }
}

// The disk failed the write test: offers to type the name it is catalogued under. The label
// read from the disk (or "") is the field's first value; ok tells whether a name was given.
void EnterManualName(std::string& label, bool& ok) {
  ok = false;
  console::OpenMessageBox("Name Volume");
  WriteLine("Disk is write protected or Directory full");
  WriteLine("Press ENTER to enter volume name Manually");
  crt::WriteText("   or ESC to correct error and try again.");
  if (WaitEscOrAccept()) return;
  crt::ClearWindow();
  WriteLine("Enter Manually Recorded Volume Name ");
  crt::WriteText("Present Vol Name: ");
  std::uint8_t lastKey = 0;
  console::EditLine(label, kLabelLength, kManualNameColumn, kFieldRow, console::kEnterOnly, lastKey);
  if (label.empty()) return;
  label = TypedLabel(label);
  crt::ClearWindow();
  ok = true;
}

// The naming dialog: the present label and the rename question, or a first label.
void NamingDialog(bool& ok) {
  console::OpenMessageBox("Volume Disk");
  console::SelectDrive(settings::config.ReadDrive);
  std::string label;
  if (!dos::FindVolumeLabel(label)) {
    WriteLine("No volume label on disk");
    WriteVolumeLabel(LabelFunction::kCreate, ok);
    return;
  }
  WriteLine("Current Volume is " + label);
  crt::WriteText("Are you sure you want to change ? ");
  if (AskYesNo() == 'N') return;
  crt::ClearWindow();
  WriteLine("Current Volume is " + label);
  WriteVolumeLabel(LabelFunction::kRename, ok);
}

}  // namespace

std::string ReadVolumeLabel() {
  std::string label;
  return dos::FindVolumeLabel(label) ? label : std::string();
}

void WriteVolumeLabel(LabelFunction function, bool& ok) {
  crt::EndLine();
  crt::WriteText("Enter new Volume Label > ");
  console::ShowCursor();
  std::string text;
  std::uint8_t lastKey = 0;
  console::EditLine(text, kLabelLength, kNewLabelColumn, kFieldRow, console::kEnterOnly, lastKey);
  console::HideCursor();
  crt::EndLine();
  const std::string label = TypedLabel(text);
  ok = true;
  const bool written =
      function == LabelFunction::kCreate ? dos::CreateVolumeLabel(label) : dos::RenameVolumeLabel(label);
  if (!written) {
    console::OpenErrorBox();
    WriteLine("Error in Setting or Changing Vol Name");
    WriteLine("  Drive not ready or directory full");
    console::PressAnyKey();
  }
  catalog::CurrentVolumeName = label;
}

void NameVolume(bool readFirst, bool& ok) {
  std::string label;
  ok = true;
  if (readFirst) {
    label = ReadVolumeLabel();
    if (!console::DiskWritable()) {
      EnterManualName(label, ok);
      if (!ok) return;
    }
  }
  if (!label.empty()) {
    catalog::CurrentVolumeName = label;
    return;
  }
  NamingDialog(ok);
}

}  // namespace vexa::scan
