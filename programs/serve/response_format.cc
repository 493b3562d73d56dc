/*
 * Finds the entry of the shared format table that a text asks for, and joins the table's words for
 * messages; both walk the same array, so an entry added there shows up in both.
 */
#include "serve/response_format.h"

namespace vesk {

std::optional<ResponseFormat> responseFormatNamed(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (const ResponseFormatEntry& entry : responseFormats) {
    if (plain == entry.format.word) return entry.format;
    for (const std::string_view type : entry.alsoAsked) {
      // Entries with fewer than three media types leave empty slots, which must not match a blank
      // text.
      if (!type.empty() && plain == type) return entry.format;
    }
  }
  return std::nullopt;
}

std::string responseFormatWords() {
  std::string words;
  constexpr std::size_t count = std::size(responseFormats);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) words += i + 1 == count ? " or " : ", ";
    words += responseFormats[i].format.word;
  }
  return words;
}

}  // namespace vesk
