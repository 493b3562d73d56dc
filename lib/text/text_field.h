#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vesk {

// A character value of fixed length N, blank-padded on the right. Every
// assignment pads or cuts to N here and nowhere else.
template <std::size_t N>
struct TextField {
  static constexpr std::size_t length = N;
  std::array<char, N> chars;

  TextField() { chars.fill(' '); }
  explicit TextField(std::string_view text) { assign(text); }

  // Takes the first N characters of text, blank-filled up to N.
  void assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    std::copy_n(text.data(), n, chars.data());
    std::fill(chars.begin() + static_cast<std::ptrdiff_t>(n), chars.end(), ' ');
  }

  // All N characters, trailing blanks included.
  std::string_view view() const { return {chars.data(), N}; }

  // Position of the last character that is not a blank (0 when all are blanks).
  std::size_t significantLength() const {
    std::size_t n = N;
    while (n > 0 && chars[n - 1] == ' ') --n;
    return n;
  }

  // The value without its trailing blanks.
  std::string_view trimmed() const { return {chars.data(), significantLength()}; }

  bool operator==(const TextField&) const = default;
};

}  // namespace vesk
