// The key wait, the warning tone and the cursor shape on the emulated console, and the
// drive operations on the DOS layer.
#include "console/keyboard.h"

#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/letter_case.h"

namespace vexa::console {
namespace {

constexpr int kBeepHertz = 1000;
constexpr int kBeepMilliseconds = 100;
constexpr int kMonochromeVideoMode = 7;

}  // namespace

// Reading blocks until a key arrives, which is the wait for a waiting key; the second
// read of a key without a character takes its scan code at once.
void WaitKey(const KeySet& allowed, std::uint8_t& key, std::uint8_t& extended) {
  for (;;) {
    extended = 0;
    key = crt::ReadKey();
    if (key == 0) {
      extended = crt::ReadKey();
      key = keys::kNoChar;
    }
    if (allowed.Contains(key)) return;
  }
}

void Beep() {
  crt::Sound(kBeepHertz);
  crt::Pause(kBeepMilliseconds);
  crt::Silence();
}

void HideCursor() { crt::SetCursorShape(0x20, 0x00); }

void ShowCursor() {
  if (crt::VideoMode() == kMonochromeVideoMode) {
    crt::SetCursorShape(0x0C, 0x0D);
  } else {
    crt::SetCursorShape(0x06, 0x07);
  }
}

void SelectDrive(char letter) {
  letter = platform::UpperCase(letter);
  dos::SelectDisk(letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1);
}

int CurrentDrive() { return dos::CurrentDisk(); }

}  // namespace vexa::console
