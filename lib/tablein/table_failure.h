#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What is wrong with a table, as a value for the program to put in its own
// words: where (the file as a whole, or a line or row and a column) and what.

namespace vesk {

struct TableFailure {
  // 1: the table cannot be read as it is; 2: the command line must say
  // more for it to be read (a unit the file does not give).
  int status = 1;
  std::string place;    // "line" or "row"; empty for the file as a whole
  std::int64_t at = 0;  // the line's or row's number, from 1
  std::string column;   // the column at fault, when one is
  std::string problem;  // in words: "'95' is out of range (...)"
};

// The failure as one text: "line 7, column dec: PROBLEM", "row 3: PROBLEM",
// or the problem alone.
std::string failureText(const TableFailure& failure);

// A failure of the file as a whole, or of one line or row.
TableFailure fileFailure(std::string problem, int status = 1);
TableFailure rowFailure(std::string_view place, std::int64_t at, std::string column,
                        std::string problem, int status = 1);

// A column's name as a message shows it: control characters escaped, a long
// one cut to its first 60 bytes and "...".
std::string shownName(std::string_view name);

// The names of columns for a message, each as shownName shows it: "a, b, c";
// past the first 30, how many more there are ("..., and 2970 more").
std::string shownNames(const std::vector<std::string>& names);

}  // namespace vesk
