// Comments an update dropped: their lines appended to NAME.LOS in the catalogue directory, and
// the message in the update's box that says how many and where they went.
#include "scan/dropped_comments.h"

#include <cstdint>
#include <cstdio>

#include "catalog/records.h"
#include "console/errors.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "settings/settings.h"

namespace vexa::scan {
namespace {

// The field as one piece of a line that a terminal shows as it is: every control byte (tabs and
// line ends among them) and DEL become blanks; code page 437's letters 80h-FFh stay.
std::string Field(std::string_view text) {
  std::string field(text);
  for (char& c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return field;
}

std::string IsoDate(const dos::DosDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// Opens the file for appending; a missing catalogue directory is made first, as a save makes it.
bool OpenForAppending(dos::TextFile& file, std::string_view directory) {
  if (dos::AppendText(file)) return true;
  const int code = dos::TakeIoResult();
  if (code != dos::kPathNotFound || directory.empty()) {
    dos::SetIoResult(code);
    return false;
  }
  return dos::MakeDirectory(directory) && dos::AppendText(file);
}

// Appends the lines in the current drive and directory; false with the code pending.
bool WriteLines(const std::vector<DroppedComment>& comments) {
  const std::string& directory = settings::config.CatalogPath;
  dos::TextFile file;
  dos::AssignText(file, dos::JoinDosPath(directory, DroppedCommentsFileName()));
  if (!OpenForAppending(file, directory)) return false;
  const dos::DosDate today = dos::GetDate();
  for (const DroppedComment& comment : comments) {
    if (!dos::WriteLine(file, DroppedCommentLine(today, comment))) break;
  }
  dos::CloseText(file);
  return dos::PendingIoResult() == 0;
}

std::string CountedMessage(std::size_t count, bool kept) {
  std::string text = " " + std::to_string(count) + (count == 1 ? " comment" : " comments") + " had no entry left: ";
  return text + (kept ? "kept in " + DroppedCommentsFileName() : "lost, " + DroppedCommentsFileName() + " not written");
}

}  // namespace

std::string OldEntryPath(std::string_view directory, std::string_view name) {
  std::string path = "\\" + std::string(directory);
  if (name.size() == 1 && name.front() == catalog::kDirectoryMarker) return path + "\\";
  if (!directory.empty()) path += "\\";
  return path.append(name);
}

std::string DroppedCommentLine(const dos::DosDate& date, const DroppedComment& comment) {
  return IsoDate(date) + "\t" + Field(comment.label) + "\t" + Field(comment.path) + "\t" + Field(comment.text);
}

std::string DroppedCommentsFileName() { return settings::config.CatalogName + std::string(kDroppedCommentsExtension); }

bool AppendDroppedComments(const std::vector<DroppedComment>& comments) {
  const std::string current = dos::CurrentDirectory(0);
  if (!dos::StartupDirectory.empty()) {
    dos::ReturnToStartupDirectory();
    dos::TakeIoResult();  // a start-up directory that is gone: the path is taken from here
  }
  const bool kept = WriteLines(comments);
  const int code = dos::TakeIoResult();
  dos::ChangeDirectory(current);
  dos::TakeIoResult();
  if (code != 0) dos::SetIoResult(code);
  return kept && code == 0;
}

void KeepDroppedComments(const std::vector<DroppedComment>& comments) {
  const bool kept = AppendDroppedComments(comments);
  crt::WriteText(CountedMessage(comments.size(), kept));
  if (!kept) console::IoFailed();
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::kAnyKey, key, extended);
}

}  // namespace vexa::scan
