// The fixed-capacity text of the catalogue records: one length byte followed by exactly N
// character bytes (code page 437), stored byte for byte in the catalogue files.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::catalog {

// text[N]: N + 1 bytes, alignment 1, trivially copyable, so a record holding it can be copied
// to and from a file as raw bytes. Assigning a longer value keeps its first N characters; the
// bytes after the new length are zeroed so that equal texts are stored as equal bytes. Only
// the first `size()` characters are meaningful: a length byte above N (a damaged file) reads
// as N, so no read ever leaves the field.
template <std::size_t N>
struct Text {
  static_assert(N >= 1 && N <= 255, "the length byte holds 0..255");
  static constexpr std::size_t kCapacity = N;

  std::uint8_t length = 0;
  std::array<char, N> chars{};

  Text() = default;
  // Implicit on purpose: a record field is assigned from a string like any text variable.
  Text(std::string_view value) { assign(value); }
  Text& operator=(std::string_view value) {
    assign(value);
    return *this;
  }

  // Stores the first N bytes of value.
  void assign(std::string_view value) {
    const std::size_t n = std::min(value.size(), N);
    std::copy_n(value.data(), n, chars.begin());
    std::fill(chars.begin() + static_cast<std::ptrdiff_t>(n), chars.end(), '\0');
    length = static_cast<std::uint8_t>(n);
  }

  std::size_t size() const { return std::min<std::size_t>(length, N); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return std::string_view(chars.data(), size()); }
  std::string str() const { return std::string(view()); }

  // Equal when the meaningful characters are equal, byte for byte (no case folding).
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
};

}  // namespace vexa::catalog
