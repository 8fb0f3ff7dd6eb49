// Text files and text devices: reading lines with CR LF or LF ends, writing straight through
// to the file or device (so a failure shows at the write that met it), and the pending rule.
#include "platform/dos_textfiles.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/console.h"
#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"

namespace vexa::dos {

namespace {

constexpr std::size_t kReadChunk = 4096;

bool Fail(int code) {
  CurrentHost().SetResult(code);
  return false;
}

// Closes without reporting; the code of a failed close, or 0.
int CloseTarget(TextFile& file) {
  int code = 0;
  if (file.target == TextTarget::Device) code = EndDeviceJob(file.device);
  if (file.fd >= 0 && CloseCounted(file.fd) != 0 && errno != EINTR) code = CodeFromErrno(errno, Operation::Write);
  file.fd = -1;
  file.mode = TextMode::Closed;
  file.target = TextTarget::File;
  file.buffer.clear();
  file.position = 0;
  file.endOfInput = false;
  return code;
}

// Reads more input into the buffer; false with the code pending on a read error.
bool FillBuffer(TextFile& file) {
  file.buffer.erase(0, file.position);
  file.position = 0;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t count = FaultInjected(FaultKind::Read) ? -1 : read(file.fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Fail(CodeFromErrno(errno, Operation::Read));
    if (count == 0) file.endOfInput = true;
    file.buffer.append(chunk, static_cast<std::size_t>(count));
    return true;
  }
}

bool AtEnd(TextFile& file) {
  while (file.position == file.buffer.size() && !file.endOfInput) {
    if (!FillBuffer(file)) return true;
  }
  return file.position == file.buffer.size();
}

// The checks every output makes: open for output and nothing pending.
bool MayWrite(const TextFile& file) {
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
  if (const int code = CloseTarget(file); code != 0) CurrentHost().SetResult(code);
}

void AssignText(TextFile& file, std::string_view name) {
  CloseBeforeReuse(file);
  file.name = std::string(name);
}

bool ResetText(TextFile& file) {
  CloseBeforeReuse(file);
  if (const auto device = DeviceFromName(file.name)) {
    if (device->kind != DeviceKind::Null) return Fail(kAccessDenied);
    file.mode = TextMode::Input;
    file.target = TextTarget::Null;
    file.endOfInput = true;
    return true;
  }
  int code = 0;
  file.fd = OpenDosFile(file.name, OpenIntent::ReadOnly, LinkPolicy::Follow, code);
  if (file.fd < 0) return Fail(code);
  file.mode = TextMode::Input;
  return true;
}

namespace {

// Opens the assigned file or device for output; a file as `intent` says (Create or Append).
bool OpenForOutput(TextFile& file, OpenIntent intent) {
  CloseBeforeReuse(file);
  if (const auto device = DeviceFromName(file.name)) {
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
        file.device = DeviceStream{};
        file.device.target = DeviceTarget(CurrentHost(), *device);
        break;
    }
    return true;
  }
  int code = 0;
  file.fd = OpenDosFile(file.name, intent, LinkPolicy::Follow, code);
  if (file.fd < 0) return Fail(code);
  file.mode = TextMode::Output;
  return true;
}

}  // namespace

bool RewriteText(TextFile& file) { return OpenForOutput(file, OpenIntent::Create); }

bool AppendText(TextFile& file) { return OpenForOutput(file, OpenIntent::Append); }

bool ReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (file.mode == TextMode::Closed) return Fail(kFileNotOpen);
  if (file.mode == TextMode::Output) return Fail(kFileNotOpenForInput);
  if (AtEnd(file)) return Fail(kDiskReadError);
  for (;;) {
    const std::size_t end = file.buffer.find('\n', file.position);
    if (end != std::string::npos || file.endOfInput) {
      const std::size_t stop = end == std::string::npos ? file.buffer.size() : end;
      line = file.buffer.substr(file.position, stop - file.position);
      file.position = end == std::string::npos ? stop : end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (!FillBuffer(file)) return false;
  }
}

bool ReadNumber(TextFile& file, long& value) {
  std::string line;
  if (!ReadLine(file, line)) return false;
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t");
  if (first == std::string::npos) return Fail(kInvalidNumericFormat);
  const char* begin = line.data() + first;
  const char* end = line.data() + last + 1;
  if (*begin == '+' && ++begin != end && *begin == '-') return Fail(kInvalidNumericFormat);
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc{} || stop != end) return Fail(kInvalidNumericFormat);
  return true;
}

bool EofText(TextFile& file) {
  if (file.mode != TextMode::Input) return true;
  return AtEnd(file);
}

bool WriteText(TextFile& file, std::string_view text) {
  if (!MayWrite(file)) return false;
  return WriteBytes(file, text);
}

bool WriteLineEnd(TextFile& file) {
  if (!MayWrite(file)) return false;
  if (file.target == TextTarget::Console) {
    crt::EndLine();
    return true;
  }
  return WriteBytes(file, "\r\n");
}

bool WriteLine(TextFile& file, std::string_view text) { return WriteText(file, text) && WriteLineEnd(file); }

bool EndPrintJob(TextFile& file) {
  if (file.mode != TextMode::Output || file.target != TextTarget::Device) return true;
  if (const int code = EndDeviceJob(file.device); code != 0) return Fail(code);
  return true;
}

bool CloseText(TextFile& file) {
  if (file.mode == TextMode::Closed) return Fail(kFileNotOpen);
  if (const int code = CloseTarget(file); code != 0) return Fail(code);
  return true;
}

}  // namespace vexa::dos
