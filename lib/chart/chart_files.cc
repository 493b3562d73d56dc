#include "chart/chart_files.h"

#include "tableout/table_text.h"

namespace vesk {

bool namesEachTarget(std::string_view pattern) {
  return pattern.find("%d") != std::string_view::npos ||
         pattern.find("%s") != std::string_view::npos;
}

std::string safeNamePart(std::string_view name, std::int64_t row) {
  constexpr std::size_t longest = 200;
  // A stray byte comes out of validUtf8 as U+FFFD, and so as '_' here (a
  // U+FFFD of the name's own too).
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  const std::string valid = validUtf8(name);
  std::string safe;
  for (std::size_t at = 0; at < valid.size(); ++at) {
    const auto c = static_cast<unsigned char>(valid[at]);
    if (std::string_view(valid).substr(at, 3) == replacement) {
      safe.push_back('_');
      at += 2;
    } else {
      safe.push_back(c == '/' || c < 0x20 || c == 0x7F ? '_' : valid[at]);
    }
  }
  if (safe.size() > longest) {
    std::size_t end = longest;
    // Not within a character: back to the first byte of one.
    while (end > 0 && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80) --end;
    safe.resize(end);
  }
  if (safe.empty()) return std::to_string(row);
  if (safe.front() == '.') safe.front() = '_';
  return safe;
}

std::string targetFileName(std::string_view pattern, std::int64_t row, std::string_view name) {
  std::string file;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '%' && at + 1 < pattern.size() &&
        (pattern[at + 1] == 'd' || pattern[at + 1] == 's')) {
      file += pattern[at + 1] == 'd' ? std::to_string(row) : safeNamePart(name, row);
      ++at;
    } else {
      file += pattern[at];
    }
  }
  return file;
}

}  // namespace vesk
