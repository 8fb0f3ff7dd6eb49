// Host bytes shown without a byte a terminal would act on, and escaped losslessly for JSON:
// one strict UTF-8 reader and one table of hidden characters serve both.
#include "console/visible_text.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vexa::console {
namespace {

// The hidden characters, as ranges of code points.
constexpr std::array<std::pair<char32_t, char32_t>, 9> kHidden{{
    {0x00, 0x1F},      // C0 controls
    {0x7F, 0x9F},      // DEL and the C1 controls
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200B, 0x200F},  // zero-width space, joiners, left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings and overrides
    {0x2060, 0x2064},  // word joiner and the invisible operators
    {0x2066, 0x206F},  // isolates and the deprecated format characters
    {0xFEFF, 0xFEFF},  // byte order mark, zero-width no-break space
    {0xFFF9, 0xFFFB},  // interlinear annotation
}};

// The short escapes of ls -b, by control code.
constexpr std::array<std::pair<char, char>, 7> kShortEscapes{
    {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}}};

void AppendOctal(std::uint8_t byte, std::string& out) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

void AppendHex4(unsigned value, std::string& out) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xFu];
}

// The length of the run of printable ASCII but the backslash at `at`: taken as it is, at once.
std::size_t PlainRun(std::string_view bytes, std::size_t at) {
  std::size_t end = at;
  while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F && bytes[end] != '\\') ++end;
  return end - at;
}

// A hidden character as ls -b shows it: its short escape, else each of its bytes in octal.
void AppendHiddenEscape(char32_t code, std::string_view encoded, std::string& out) {
  for (const auto& [control, letter] : kShortEscapes) {
    if (code != static_cast<char32_t>(control)) continue;
    out += '\\';
    out += letter;
    return;
  }
  for (char byte : encoded) AppendOctal(static_cast<std::uint8_t>(byte), out);
}

}  // namespace

bool NextUtf8(std::string_view text, std::size_t& at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const int extra = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
  if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) return false;
  char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  code = value;
  at += static_cast<std::size_t>(extra) + 1;
  return true;
}

bool IsHiddenCharacter(char32_t code) {
  for (const auto& [first, last] : kHidden) {
    if (code >= first && code <= last) return true;
  }
  return false;
}

void AppendVisible(std::string_view bytes, std::string& out) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t plain = PlainRun(bytes, at);
    out.append(bytes.substr(at, plain));
    if ((at += plain) == bytes.size()) break;
    const std::size_t start = at;
    char32_t code = 0;
    if (!NextUtf8(bytes, at, code)) {
      AppendOctal(static_cast<std::uint8_t>(bytes[at++]), out);
      continue;
    }
    if (code == '\\') {
      out += "\\\\";
    } else if (!IsHiddenCharacter(code)) {
      out.append(bytes.substr(start, at - start));
    } else {
      AppendHiddenEscape(code, bytes.substr(start, at - start), out);
    }
  }
}

std::string VisibleText(std::string_view bytes) {
  std::string out;
  AppendVisible(bytes, out);
  return out;
}

void AppendJsonString(std::string_view bytes, std::string& out) {
  out += '"';
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = at;
    char32_t code = 0;
    if (!NextUtf8(bytes, at, code)) {
      AppendHex4(0xDC00u + static_cast<std::uint8_t>(bytes[at++]), out);
    } else if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (IsHiddenCharacter(code)) {
      AppendHex4(static_cast<unsigned>(code), out);  // every hidden character lies below U+10000
    } else {
      out.append(bytes.substr(start, at - start));
    }
  }
  out += '"';
}

}  // namespace vexa::console
