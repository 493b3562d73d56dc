/*
 * Builds failure values for a table and turns them, with the column names they mention, into
 * message text. fileFailure and rowFailure fill the struct with the names as given; failureText
 * and shownNames pass each name through shownName, so a name from the file reaches the message
 * escaped and bounded in length.
 */
#include "tablein/table_failure.h"

#include <algorithm>

#include "csv/csv_scan.h"

namespace vesk {

std::string failureText(const TableFailure& failure) {
  std::string text;
  if (!failure.place.empty()) text = failure.place + " " + std::to_string(failure.at);
  if (!failure.column.empty()) {
    text += text.empty() ? "column " : ", column ";
    text += shownName(failure.column);
  }
  if (!text.empty()) text += ": ";
  return text + failure.problem;
}

TableFailure fileFailure(std::string problem, int status) {
  TableFailure failure;
  failure.status = status;
  failure.problem = std::move(problem);
  return failure;
}

TableFailure rowFailure(std::string_view place, std::int64_t at, std::string column,
                        std::string problem, int status) {
  return TableFailure{status, std::string(place), at, std::move(column), std::move(problem)};
}

std::string shownName(std::string_view name) {
  constexpr std::size_t longest = 60;
  std::size_t kept = std::min(name.size(), longest);
  // name[kept] is the first byte cut off. While it is a UTF-8 continuation byte the cut moves
  // back: a character at bytes 59 and 60 goes whole, and 59 bytes stay.
  if (kept < name.size()) {
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string shown = escapedText(name.substr(0, kept));
  if (kept < name.size()) shown += "...";
  return shown;
}

std::string shownNames(const std::vector<std::string>& names) {
  constexpr std::size_t mostShown = 30;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < mostShown; ++i) {
    if (i > 0) text += ", ";
    text += shownName(names[i]);
  }
  if (names.size() > mostShown) {
    text += ", and " + std::to_string(names.size() - mostShown) + " more";
  }
  return text;
}

}  // namespace vesk
