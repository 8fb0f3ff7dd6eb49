// Letter case of code-page-437 text, the one rule for the whole program: only the ASCII letters
// a-z have an upper case; every other byte, the accented letters above 7Fh included, stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::platform {

// a-z become A-Z; every other byte is returned unchanged.
constexpr char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr std::uint8_t UpperCase(std::uint8_t c) {
  return static_cast<std::uint8_t>(UpperCase(static_cast<char>(c)));
}

// The text with every byte upper-cased as above.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCase(c);
  return upper;
}

}  // namespace vexa::platform
