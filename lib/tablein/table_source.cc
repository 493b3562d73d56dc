/*
 * Turns a word, a file name or a table's first bytes into a format, and a word or a single
 * character into a delimiter, each lookup giving nothing when its evidence settles nothing.
 */
#include "tablein/table_source.h"

namespace vesk {

std::optional<TableKind> tableKindNamed(std::string_view word) {
  return chosen<TableKind>(tableKindWords, word);
}

std::optional<TableKind> tableKindOfFileName(std::string_view fileName) {
  // "stars.csv.gz" loses three characters and is judged as "stars.csv".
  if (extensionOf(fileName) == "gz") fileName.remove_suffix(3);
  return kindOfFileName<TableKind>(tableKindExtensions, fileName);
}

std::optional<TableKind> tableKindOfContent(std::string_view start) {
  // FITS must match at the very first byte; only the text formats may follow a byte order mark and
  // blanks.
  if (start.starts_with("SIMPLE  =")) return TableKind::fits;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  std::size_t at = 0;
  while (at < start.size() &&
         (start[at] == ' ' || start[at] == '\t' || start[at] == '\r' || start[at] == '\n')) {
    ++at;
  }
  start.remove_prefix(at);
  if (start.starts_with("<?xml") || start.starts_with("<VOTABLE")) return TableKind::votable;
  if (start.starts_with("# %ECSV")) return TableKind::ecsv;
  return std::nullopt;
}

std::optional<char> delimiterNamed(std::string_view text) {
  for (const Choice<char>& choice : tableDelimiterWords) {
    if (text.size() == 1 && text[0] == choice.value) return choice.value;
  }
  return chosen<char>(tableDelimiterWords, text);
}

std::string displayName(std::string_view path) {
  return path == "-" ? std::string("standard input") : std::string(path);
}

}  // namespace vesk
