// Text files and text devices: reading lines with CR LF or LF ends, writing straight through
// to the file or device (so a failure shows at the write that met it), and the pending rule.
#include "platform/dos_textfiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"

namespace vexa::dos {

namespace {

// Callers refill only once the buffer is used up, so it holds at most this many bytes however long
// the file or the line is.
constexpr std::size_t kReadChunk = 4096;

// Makes the code the pending result and gives back false, so a failing step can record its code
// and leave in one statement.
bool Fail(int code) {
  CurrentHost().SetResult(code);
  return false;
}

// Closes without reporting; the code of a failed close, or 0.
int CloseTarget(TextFile& file) {
  int code = 0;
  if (file.target == TextTarget::Device) code = EndDeviceJob(file.device);
  // A close cut short by EINTR is not reported and not tried again: on Linux the descriptor is
  // already gone, and a second close could hit one that has since been reused. The fields below
  // are reset whatever the code, so a failed close still leaves the variable closed.
  if (file.fd >= 0 && CloseCounted(file.fd) != 0 && errno != EINTR) code = CodeFromErrno(errno, Operation::Write);
  file.fd = -1;
  file.mode = TextMode::Closed;
  file.target = TextTarget::File;
  file.buffer.clear();
  file.position = 0;
  file.endOfInput = false;
  return code;
}

// Reads more input into the buffer behind what is left of it; false with the code pending on
// a read error.
bool FillBuffer(TextFile& file) {
  // This moves the text, so pointers into the buffer are void after a call; ReadLine takes its
  // start pointer anew in each round for that reason.
  file.buffer.erase(0, file.position);
  file.position = 0;
  const std::size_t kept = file.buffer.size();
  file.buffer.resize(kept + kReadChunk);
  for (;;) {
    const ssize_t count = FaultInjected(FaultKind::Read) ? -1 : read(file.fd, file.buffer.data() + kept, kReadChunk);
    if (count < 0 && errno == EINTR) continue;
    // Cuts the buffer back to the bytes that really came, also on an error, or the zeros added by
    // the resize above would be read as text.
    file.buffer.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    if (count < 0) return Fail(CodeFromErrno(errno, Operation::Read));
    if (count == 0) file.endOfInput = true;
    return true;
  }
}

// The end is known only once a read has returned 0 bytes, so this may read ahead. A read error
// also counts as the end, with its code pending, so that loops waiting for the end stop.
bool AtEnd(TextFile& file) {
  while (file.position == file.buffer.size() && !file.endOfInput) {
    if (!FillBuffer(file)) return true;
  }
  return file.position == file.buffer.size();
}

// The checks every output makes: open for output and nothing pending.
bool MayWrite(const TextFile& file) {
  // An earlier failure that is still pending blocks the output without replacing its code.
  if (CurrentHost().PendingResult() != 0) return false;
  if (file.mode == TextMode::Closed) return Fail(kFileNotOpen);
  if (file.mode == TextMode::Input) return Fail(kFileNotOpenForOutput);
  return true;
}

bool WriteBytes(TextFile& file, std::string_view bytes) {
  switch (file.target) {
    case TextTarget::Null:
      return true;
    case TextTarget::Console:
      crt::WriteText(bytes);
      return true;
    case TextTarget::Device:
      if (const int code = WriteDevice(file.device, bytes); code != 0) return Fail(code);
      return true;
    case TextTarget::File:
      break;
  }
  if (const int error = WriteAllBytes(file.fd, bytes); error != 0) return Fail(CodeFromErrno(error, Operation::Write));
  return true;
}

}  // namespace

TextFile::~TextFile() {
  if (mode != TextMode::Closed) CloseTarget(*this);
}

// Closes a variable that is opened again, reporting what its close met.
void CloseBeforeReuse(TextFile& file) {
  if (file.mode == TextMode::Closed) return;
  // The caller carries on with its assign or open after a failed close; the code stays pending,
  // and MayWrite refuses output while it does.
  if (const int code = CloseTarget(file); code != 0) CurrentHost().SetResult(code);
}

void AssignText(TextFile& file, std::string_view name) {
  CloseBeforeReuse(file);
  file.name = std::string(name);
  file.hostName = false;
}

void AssignHostText(TextFile& file, std::string_view hostPath) {
  AssignText(file, hostPath);
  // Must follow AssignText, which clears the flag.
  file.hostName = true;
}

namespace {

// Opens the variable's file by its DOS name or its host path.
int OpenTextFile(const TextFile& file, OpenIntent intent, int& code) {
  if (file.hostName) return OpenHostFile(file.name, intent, LinkPolicy::Follow, code);
  return OpenDosFile(file.name, intent, LinkPolicy::Follow, code);
}

}  // namespace

bool ResetText(TextFile& file) {
  CloseBeforeReuse(file);
  // Only a DOS name can mean a device; a host path is always opened as a file.
  if (const auto device = file.hostName ? std::nullopt : DeviceFromName(file.name)) {
    if (device->kind != DeviceKind::Null) return Fail(kAccessDenied);
    file.mode = TextMode::Input;
    file.target = TextTarget::Null;
    // With the end already set, AtEnd never calls read, which would have no descriptor here.
    file.endOfInput = true;
    return true;
  }
  int code = 0;
  file.fd = OpenTextFile(file, OpenIntent::ReadOnly, code);
  // The mode is still Closed at this point, so later reads give kFileNotOpen and the destructor
  // has nothing to close.
  if (file.fd < 0) return Fail(code);
  file.mode = TextMode::Input;
  return true;
}

namespace {

// Opens the assigned file or device for output; a file as `intent` says (Create or Append).
bool OpenForOutput(TextFile& file, OpenIntent intent) {
  CloseBeforeReuse(file);
  if (const auto device = file.hostName ? std::nullopt : DeviceFromName(file.name)) {
    file.mode = TextMode::Output;
    switch (device->kind) {
      case DeviceKind::Console:
        file.target = TextTarget::Console;
        break;
      case DeviceKind::Null:
        file.target = TextTarget::Null;
        break;
      case DeviceKind::Printer:
      case DeviceKind::Serial:
        file.target = TextTarget::Device;
        // A fresh stream, so nothing of an earlier job on this variable carries over.
        file.device = DeviceStream{};
        file.device.target = DeviceTarget(CurrentHost(), *device);
        break;
    }
    return true;
  }
  int code = 0;
  file.fd = OpenTextFile(file, intent, code);
  if (file.fd < 0) return Fail(code);
  file.mode = TextMode::Output;
  return true;
}

}  // namespace

bool RewriteText(TextFile& file) { return OpenForOutput(file, OpenIntent::Create); }

bool AppendText(TextFile& file) { return OpenForOutput(file, OpenIntent::Append); }

bool ReadLine(TextFile& file, std::string& line) { return ReadLine(file, line, std::string::npos); }

// A longer line is cut to maxLength but consumed up to its LF, so the next call starts on the next
// line. A last line without LF counts as a line. When a read fails midway, the result is false and
// `line` keeps the part read so far.
bool ReadLine(TextFile& file, std::string& line, std::size_t maxLength) {
  line.clear();
  if (file.mode == TextMode::Closed) return Fail(kFileNotOpen);
  if (file.mode == TextMode::Output) return Fail(kFileNotOpenForInput);
  if (AtEnd(file)) return Fail(kDiskReadError);
  // One character more than wanted is kept, so a CR that ends a line of maxLength is seen.
  const std::size_t keep = maxLength == std::string::npos ? maxLength : maxLength + 1;
  std::size_t length = 0;  // of the whole line so far
  for (;;) {
    const char* start = file.buffer.data() + file.position;
    const std::size_t available = file.buffer.size() - file.position;
    const char* end = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t count = end != nullptr ? static_cast<std::size_t>(end - start) : available;
    if (line.size() < keep) line.append(start, std::min(count, keep - line.size()));
    length += count;
    file.position += count;
    if (end != nullptr) {
      ++file.position;
      break;
    }
    if (file.endOfInput) break;
    if (!FillBuffer(file)) return false;
  }
  // The CR is dropped only if the whole line was kept. With maxLength 5, "HELLO" CR LF has length
  // 6, all kept, and gives "HELLO"; "HELLOXY" CR LF has length 8 with 6 kept, so only the cut
  // below applies.
  if (length == line.size() && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > maxLength) line.resize(maxLength);
  return true;
}

// The line is consumed even when it holds no number, and `value` counts only on true: "12x" stores
// 12 and still fails.
bool ReadNumber(TextFile& file, long& value) {
  std::string line;
  if (!ReadLine(file, line)) return false;
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t");
  if (first == std::string::npos) return Fail(kInvalidNumericFormat);
  const char* begin = line.data() + first;
  const char* end = line.data() + last + 1;
  // from_chars takes a minus but no plus, so a plus is skipped here; "+-5" is refused, and a lone
  // "+" fails below as an empty range.
  if (*begin == '+' && ++begin != end && *begin == '-') return Fail(kInvalidNumericFormat);
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc{} || stop != end) return Fail(kInvalidNumericFormat);
  return true;
}

// A variable that is closed or open for output reports true without an error.
bool EofText(TextFile& file) {
  if (file.mode != TextMode::Input) return true;
  return AtEnd(file);
}

bool WriteText(TextFile& file, std::string_view text) {
  if (!MayWrite(file)) return false;
  return WriteBytes(file, text);
}

// Files and devices get CR LF.
bool WriteLineEnd(TextFile& file) {
  if (!MayWrite(file)) return false;
  if (file.target == TextTarget::Console) {
    crt::EndLine();
    return true;
  }
  return WriteBytes(file, "\r\n");
}

bool WriteLine(TextFile& file, std::string_view text) { return WriteText(file, text) && WriteLineEnd(file); }

// The variable stays open for output. Like the other print job calls, this does nothing for other
// targets and runs even while a result is pending.
bool EndPrintJob(TextFile& file) {
  if (file.mode != TextMode::Output || file.target != TextTarget::Device) return true;
  if (const int code = EndDeviceJob(file.device); code != 0) return Fail(code);
  return true;
}

bool PrintJobBusy(const TextFile& file) {
  return file.mode == TextMode::Output && file.target == TextTarget::Device && DeviceBusy(file.device);
}

bool AwaitPrintJob(TextFile& file, int milliseconds) {
  if (file.mode != TextMode::Output || file.target != TextTarget::Device) return true;
  if (const int code = AwaitDevice(file.device, milliseconds); code != 0) return Fail(code);
  return true;
}

bool FinishPrintJob(TextFile& file, int milliseconds, bool& finished) {
  // Set first, so a target without a job reads as finished.
  finished = true;
  if (file.mode != TextMode::Output || file.target != TextTarget::Device) return true;
  if (const int code = FinishDeviceJob(file.device, milliseconds, finished); code != 0) return Fail(code);
  return true;
}

void AbandonPrintJob(TextFile& file) {
  if (file.mode == TextMode::Output && file.target == TextTarget::Device) AbandonDeviceJob(file.device);
}

// Closing a closed variable is an error here, unlike in CloseBeforeReuse and the destructor.
bool CloseText(TextFile& file) {
  if (file.mode == TextMode::Closed) return Fail(kFileNotOpen);
  if (const int code = CloseTarget(file); code != 0) return Fail(code);
  return true;
}

}  // namespace vexa::dos
