// Error reporting in the error box: I/O error texts, the key prompt that gives the screen
// back, the heap-error and full-catalogue messages, and the disk write test.
#include "console/errors.h"

#include <array>
#include <string_view>

#include "console/direct.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"

namespace vexa::console {
namespace {

struct IoErrorEntry {
  int code;
  std::string_view text;
};

// Codes 2-15 are the DOS error codes, 100-103 the file layer's own, 150 and above 150 plus
// the DOS critical-error number of a hardware failure.
constexpr std::array kIoErrorTexts{
    IoErrorEntry{2, "File Not Found"},
    IoErrorEntry{3, "Path Not Found"},
    IoErrorEntry{4, "Too Many Open Files"},
    IoErrorEntry{5, "File Access Denied"},
    IoErrorEntry{6, "Invalid File Handle"},
    IoErrorEntry{15, "Invalid Drive Number"},
    IoErrorEntry{100, "Disk Read Error"},
    IoErrorEntry{101, "Disk Full or Write Protected"},
    IoErrorEntry{103, "File not Open"},
    IoErrorEntry{150, "Drive Not Ready"},
    IoErrorEntry{152, "Drive Not Ready"},
    IoErrorEntry{159, "Printer Out of Paper"},
    IoErrorEntry{160, "Fault Writing to Device"},
};

// The write test's scratch file: a bare name, so it lands in the current directory of the
// current drive.
constexpr std::string_view kScratchFileName = "zyxwkzjq.q9z";

constexpr std::array<std::string_view, 3> kHeapErrorLines{
    "        A 'Heap Error' has occurred.",
    " There is insufficient memory to complete the",
    "  present function. ",
};

constexpr std::array<std::string_view, 3> kIndexErrorLines{
    "       An 'Index Error' has occurred.",
    " There is insufficient memory to complete the",
    "  present function.  Press any key.",
};

void WriteLines(const std::array<std::string_view, 3>& lines) {
  for (std::string_view line : lines) {
    crt::WriteText(line);
    crt::EndLine();
  }
}

void DiscardKey() {
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  WaitKey(kAnyKey, key, extended);
}

}  // namespace

bool IoFailed() {
  const int code = dos::TakeIoResult();
  if (code == 0) return false;
  OpenErrorBox();
  ShowIoError(code);
  PressAnyKey();
  return true;
}

std::string IoErrorText(int code) {
  for (const IoErrorEntry& entry : kIoErrorTexts) {
    if (entry.code == code) return std::string(entry.text);
  }
  return "Unknown Error #" + std::to_string(code);
}

void ShowIoError(int code) {
  crt::WriteText(IoErrorText(code));
  crt::EndLine();
}

void PressAnyKey() {
  crt::WriteText("  Press any key to continue");
  DiscardKey();
  crt::SetWindow(2, 6, 79, 23);
  RestoreScreen(ScreenBuffers[kErrorBoxBuffer]);
}

void HeapErrorHandler(std::size_t /*size*/) {
  OpenErrorBox();
  WriteLines(kHeapErrorLines);
  PressAnyKey();
}

void ShowIndexError() {
  OpenErrorBox();
  WriteLines(kIndexErrorLines);
  DiscardKey();
  PressAnyKey();
}

// Each step's result is taken at once. A code pending from before is set aside so that it
// cannot pass for a failure of the test, and is left pending again afterwards. The scratch
// file is never created through a symbolic link of its name; one that was created is erased
// even when closing it failed.
bool DiskWritable() {
  const int earlier = dos::TakeIoResult();
  dos::RecordFile scratch;
  dos::Assign(scratch, kScratchFileName);
  dos::Rewrite(scratch, 1, dos::LinkPolicy::NoFollow);
  bool writable = dos::TakeIoResult() == 0;
  if (writable) {
    dos::Close(scratch);
    writable = dos::TakeIoResult() == 0;
    dos::Erase(scratch);
    writable = dos::TakeIoResult() == 0 && writable;
  }
  dos::SetIoResult(earlier);
  return writable;
}

}  // namespace vexa::console
