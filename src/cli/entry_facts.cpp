// The facts of entries and volumes read from the store's records, and the text conversions
// between the catalogue's code page 437 and the UTF-8 of a terminal or a file.
#include "cli/entry_facts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "catalog/records.h"
#include "catalog/store.h"
#include "console/text.h"
#include "platform/cp437.h"

namespace vexa::cli {
namespace {

const catalog::CatalogSlot& Slot(int slot) { return catalog::SlotTable[static_cast<std::size_t>(slot)]; }

std::string TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The next code point of UTF-8 text at `at`, which moves past it; false when it is malformed.
bool NextCodePoint(std::string_view text, std::size_t& at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) return false;
  code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  at += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

std::string ToUtf8(const EntryText& text) {
  std::string out;
  for (char c : text.bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (text.encoding == Encoding::kHost) {
      out += byte < 0x20 || byte == 0x7F ? '?' : c;
    } else {
      out += platform::Cp437ToUtf8(byte);
    }
  }
  return out;
}

bool Utf8ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t code = 0;
    if (!NextCodePoint(utf8, at, code)) return false;
    std::uint8_t byte = 0;
    if (code < 0x80) {
      byte = static_cast<std::uint8_t>(code);
    } else if (!platform::UnicodeToCp437High(code, byte)) {
      return false;
    }
    out += static_cast<char>(byte);
  }
  return true;
}

EntryKindName KindOfSlot(int slot) {
  switch (catalog::KindOf(*Slot(slot).file)) {
    case catalog::EntryKind::kVolume: return EntryKindName::kVolume;
    case catalog::EntryKind::kDirectory: return EntryKindName::kDirectory;
    case catalog::EntryKind::kFile: break;
  }
  return EntryKindName::kFile;
}

std::string_view KindWord(EntryKindName kind) {
  constexpr std::array<std::string_view, 3> kWords{"volume", "directory", "file"};
  return kWords[static_cast<std::size_t>(kind)];
}

EntryText ShortNameOf(int slot) {
  switch (KindOfSlot(slot)) {
    case EntryKindName::kVolume: return {};
    case EntryKindName::kDirectory: {
      const std::string_view path = Slot(slot).dir != nullptr ? Slot(slot).dir->path.view() : std::string_view();
      return {std::string(path.substr(path.rfind('\\') + 1)), Encoding::kCp437};
    }
    case EntryKindName::kFile: break;
  }
  return {Slot(slot).file->name.str(), Encoding::kCp437};
}

EntryText LongNameOf(int slot) { return ShortNameOf(slot); }

EntryText DirectoryPathOf(int slot) {
  const catalog::DirRec* dir = Slot(slot).dir;
  return {dir != nullptr ? dir->path.str() : std::string(), Encoding::kCp437};
}

std::string LocationOf(int slot) {
  std::string location = ToUtf8({LabelOf(VolumeOfSlot(slot)), Encoding::kCp437}) + ":";
  const EntryKindName kind = KindOfSlot(slot);
  if (kind == EntryKindName::kVolume) return location;
  const std::string path = ToUtf8(DirectoryPathOf(slot));
  location += path.empty() ? "\\" : "\\" + path + "\\";
  if (kind == EntryKindName::kFile) location += ToUtf8(LongNameOf(slot));
  return location;
}

std::int64_t TrueSizeOf(int slot) { return Slot(slot).file->size; }

std::string IsoDateTime(std::int32_t packed) {
  const auto value = static_cast<std::uint32_t>(packed);
  const unsigned date = value >> 16;
  const unsigned time = value & 0xFFFFu;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 0xFu,
                date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2);
  return text;
}

std::string CommentOf(int slot) {
  const catalog::CommentRec* comment = Slot(slot).comment;
  return comment != nullptr ? comment->text.str() : std::string();
}

int VolumeOfSlot(int slot) { return Slot(slot).file->volume; }

std::string LabelOf(int volume) {
  const int first = catalog::VolumeTable[static_cast<std::size_t>(volume)].firstSlot;
  return TrimTrailingBlanks(catalog::VolumeLabelOf(*Slot(first).file));
}

std::int64_t FreeKilobytesOf(int volume) {
  return Slot(catalog::VolumeTable[static_cast<std::size_t>(volume)].firstSlot).file->size;
}

std::string VolumeUuidOf(int /*volume*/) { return {}; }

std::string MountPathOf(int /*volume*/) { return {}; }

int NextVolumeLabelled(std::string_view label, int from) {
  const std::string wanted = console::UpperCase(TrimTrailingBlanks(label));
  for (int v = std::max(from, 1); v <= catalog::VolumeCount; ++v) {
    if (console::UpperCase(LabelOf(v)) == wanted) return v;
  }
  return 0;
}

}  // namespace vexa::cli
