// Fixed-width text operations on code-page-437 byte strings, each cut to the maximum of its
// result.
#include "console/text.h"

#include <algorithm>

namespace vexa::console {

std::string RepeatChar(char ch, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, kMaxLineText)), ch);
}

// The spaces go only in front, and the division drops an odd remainder: the 47-character credits
// line in a width of 78 gets (78 - 47) / 2 = 15.
std::string CenterText(std::string_view text, int width) {
  std::string result;
  const int length = static_cast<int>(text.size());
  if (length < width) result.assign(static_cast<std::size_t>((width - length) / 2), ' ');
  result.append(text);
  if (result.size() > kMaxLineText) result.resize(kMaxLineText);
  return result;
}

std::string PadRight(std::string_view text, int n, char fill) {
  // Clamping comes before the cast, since a negative n would turn into a huge unsigned size.
  const auto size = static_cast<std::size_t>(std::clamp(n, 0, kMaxText));
  std::string result(text.substr(0, size));
  result.resize(size, fill);
  return result;
}

std::string TrimChar(std::string_view text, char ch) {
  const std::size_t first = text.find_first_not_of(ch);
  // Empty text, or text made only of ch, ends here; substr would throw on a start of npos.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(ch);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace vexa::console
