// Error reporting in the error box: I/O error texts, the key prompt that gives the screen
// back, the heap-error and full-catalogue messages, and the disk write test.
#include "console/errors.h"

#include <array>
#include <optional>
#include <string_view>

#include "console/direct.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/dos_errors.h"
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

// The write test's scratch files, tried in turn while a name is taken: bare names, so they land
// in the current directory of the current drive.
constexpr std::array<std::string_view, 4> kScratchFileNames{"zyxwkzjq.q9z", "zyxwkzjq.q9y", "zyxwkzjq.q9x",
                                                            "zyxwkzjq.q9w"};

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

// Creates, closes and erases one scratch file; nullopt when its name is taken. A file that was
// created is erased even when closing it failed, and only while the name still holds it.
std::optional<bool> TryScratchFile(std::string_view name) {
  dos::RecordFile scratch;
  dos::Assign(scratch, name);
  const bool created = dos::RewriteNew(scratch, 1);
  const int code = dos::TakeIoResult();
  if (!created) {
    if (code == dos::kFileExists) return std::nullopt;
    return false;
  }
  dos::Close(scratch);
  bool writable = dos::TakeIoResult() == 0;
  dos::Erase(scratch);
  writable = dos::TakeIoResult() == 0 && writable;
  return writable;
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
// cannot pass for a failure of the test, and is left pending again afterwards. No existing file
// is ever opened: a name that is taken (by any file, a link, or a hard link to a file elsewhere)
// passes to the next scratch name. When every one is taken (scratch files left by tests that a
// removed disk cut short, say) the directory's own permissions and mount decide.
bool DiskWritable() {
  const int earlier = dos::TakeIoResult();
  std::optional<bool> writable;
  for (std::string_view name : kScratchFileNames) {
    writable = TryScratchFile(name);
    if (writable) break;
  }
  const bool answer = writable ? *writable : dos::MayCreateIn(".");
  dos::TakeIoResult();
  dos::SetIoResult(earlier);
  return answer;
}

}  // namespace vexa::console
