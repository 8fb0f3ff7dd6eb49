// The facts of entries and volumes read from the store's records or a decoded image, and the
// text conversions between the catalogue's code page 437 and the UTF-8 of a terminal or a file.
#include "cli/entry_facts.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "catalog/records.h"
#include "catalog/store.h"
#include "console/text.h"
#include "platform/cp437.h"

namespace vexa::cli {
namespace {

// The image the facts are read from (nullptr: the store), with each slot's comment in it.
const catalog::CatalogImage* viewed = nullptr;
std::vector<int> commentOfSlot;         // index into viewed->comments, or -1; element 0 unused
std::vector<std::string> labelsInUtf8;  // by volume, made when first asked for

std::size_t Index(int n) { return static_cast<std::size_t>(n); }

const catalog::FileRec& FileOf(int slot) {
  return viewed != nullptr ? viewed->files[Index(slot - 1)] : *catalog::SlotTable[Index(slot)].file;
}
const catalog::DirRec* DirOf(int slot) {
  if (viewed == nullptr) return catalog::SlotTable[Index(slot)].dir.get();
  const int dir = viewed->dirOf[Index(slot - 1)];
  return dir >= 0 ? &viewed->dirs[Index(dir)] : nullptr;
}
const catalog::CommentRec* CommentRecOf(int slot) {
  if (viewed == nullptr) return catalog::SlotTable[Index(slot)].comment.get();
  const int comment = commentOfSlot[Index(slot)];
  return comment >= 0 ? &viewed->comments[Index(comment)] : nullptr;
}
catalog::VolumeRun RunOf(int volume) {
  return viewed != nullptr ? viewed->volumes[Index(volume - 1)] : catalog::VolumeTable[Index(volume)];
}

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

void ReadFactsFrom(const catalog::CatalogImage* image) {
  viewed = image;
  commentOfSlot.clear();
  labelsInUtf8.assign(image != nullptr ? Index(image->VolumeCount() + 1) : 0, std::string());
  if (image == nullptr) return;
  commentOfSlot.assign(Index(image->SlotCount() + 1), -1);
  for (std::size_t c = 0; c < image->comments.size(); ++c) {
    const int slot = image->comments[c].slot;
    if (slot >= 1 && slot <= image->SlotCount()) commentOfSlot[Index(slot)] = static_cast<int>(c);
  }
}

int SlotsInView() { return viewed != nullptr ? viewed->SlotCount() : catalog::SlotCount; }
int VolumesInView() { return viewed != nullptr ? viewed->VolumeCount() : catalog::VolumeCount; }

std::string ToUtf8(const EntryText& text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(const EntryText& text, std::string& out) {
  // The screen's glyphs in UTF-8, taken from its table once: every name of a catalogue passes here.
  static const std::array<std::string, 256> kGlyphs = [] {
    std::array<std::string, 256> glyphs;
    for (int byte = 0; byte < 256; ++byte) {
      glyphs[static_cast<std::size_t>(byte)] = platform::Cp437ToUtf8(static_cast<std::uint8_t>(byte));
    }
    return glyphs;
  }();
  for (char c : text.bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else if (text.encoding == Encoding::kHost) {
      out += byte < 0x20 || byte == 0x7F ? '?' : c;
    } else {
      out += kGlyphs[byte];
    }
  }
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
  switch (catalog::KindOf(FileOf(slot))) {
    case catalog::EntryKind::kVolume:
      return EntryKindName::kVolume;
    case catalog::EntryKind::kDirectory:
      return EntryKindName::kDirectory;
    case catalog::EntryKind::kFile:
      break;
  }
  return EntryKindName::kFile;
}

std::string_view KindWord(EntryKindName kind) {
  constexpr std::array<std::string_view, 3> kWords{"volume", "directory", "file"};
  return kWords[static_cast<std::size_t>(kind)];
}

EntryText ShortNameOf(int slot) {
  switch (KindOfSlot(slot)) {
    case EntryKindName::kVolume:
      return {};
    case EntryKindName::kDirectory: {
      const std::string_view path = DirOf(slot) != nullptr ? DirOf(slot)->path.view() : std::string_view();
      return {std::string(path.substr(path.rfind('\\') + 1)), Encoding::kCp437};
    }
    case EntryKindName::kFile:
      break;
  }
  return {FileOf(slot).name.str(), Encoding::kCp437};
}

EntryText LongNameOf(int slot) { return ShortNameOf(slot); }

EntryText DirectoryPathOf(int slot) {
  const catalog::DirRec* dir = DirOf(slot);
  return {dir != nullptr ? dir->path.str() : std::string(), Encoding::kCp437};
}

std::string LocationOf(int slot) {
  std::string location;
  AppendLocation(slot, location);
  return location;
}

void AppendLocation(int slot, std::string& out) {
  const int volume = VolumeOfSlot(slot);
  if (viewed == nullptr) {
    AppendUtf8({LabelOf(volume), Encoding::kCp437}, out);
  } else {
    // A decoded catalogue does not change: each label is made once.
    if (labelsInUtf8[Index(volume)].empty()) labelsInUtf8[Index(volume)] = ToUtf8({LabelOf(volume), Encoding::kCp437});
    out += labelsInUtf8[Index(volume)];
  }
  out += ':';
  const EntryKindName kind = KindOfSlot(slot);
  if (kind == EntryKindName::kVolume) return;
  out += '\\';
  const EntryText path = DirectoryPathOf(slot);
  AppendUtf8(path, out);
  if (!path.bytes.empty()) out += '\\';
  if (kind == EntryKindName::kFile) AppendUtf8(LongNameOf(slot), out);
}

std::int64_t TrueSizeOf(int slot) { return FileOf(slot).size; }

std::string StoredNameOf(int slot) { return FileOf(slot).name.str(); }

std::int32_t PackedTimeOf(int slot) { return FileOf(slot).time; }

std::string IsoDateTime(std::int32_t packed) {
  const auto value = static_cast<std::uint32_t>(packed);
  const unsigned date = value >> 16;
  const unsigned time = value & 0xFFFFu;
  const unsigned year = 1980 + (date >> 9);
  const unsigned fields[] = {(date >> 5) & 0xFu, date & 0x1Fu, time >> 11, (time >> 5) & 0x3Fu, (time & 0x1Fu) * 2};
  std::string text = {static_cast<char>('0' + year / 1000), static_cast<char>('0' + year / 100 % 10),
                      static_cast<char>('0' + year / 10 % 10), static_cast<char>('0' + year % 10)};
  constexpr char kSeparators[] = "--T::";
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    text += kSeparators[i];
    text += static_cast<char>('0' + fields[i] / 10);
    text += static_cast<char>('0' + fields[i] % 10);
  }
  return text;
}

std::string CommentOf(int slot) {
  const catalog::CommentRec* comment = CommentRecOf(slot);
  return comment != nullptr ? comment->text.str() : std::string();
}

int VolumeOfSlot(int slot) { return FileOf(slot).volume; }

int FirstSlotOf(int volume) { return RunOf(volume).firstSlot; }

int LastSlotOf(int volume) { return RunOf(volume).lastSlot; }

std::string LabelOf(int volume) { return TrimTrailingBlanks(catalog::VolumeLabelOf(FileOf(FirstSlotOf(volume)))); }

std::int64_t FreeKilobytesOf(int volume) { return FileOf(FirstSlotOf(volume)).size; }

std::string VolumeUuidOf(int /*volume*/) { return {}; }

std::string MountPathOf(int /*volume*/) { return {}; }

int NextVolumeLabelled(std::string_view label, int from) {
  const std::string wanted = console::UpperCase(TrimTrailingBlanks(label));
  for (int v = std::max(from, 1); v <= VolumesInView(); ++v) {
    if (console::UpperCase(LabelOf(v)) == wanted) return v;
  }
  return 0;
}

}  // namespace vexa::cli
