#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "table/star_columns.h"
#include "tablein/kept_columns.h"

namespace vesk {

// The suffix of a target list's column whose name a column of the table
// already has.
inline constexpr std::string_view listSuffix = "_list";

// A target list's own columns as a cross-match writes them, each under its
// own name, type, unit, UCD and description. A name that one of
// vesk-find's columns has (any of them, written or not: ra, target, ...),
// or that an earlier column of the list has, gets listSuffix after it, as
// often as it takes; a column without a name is col1, col2, ... by its
// place in the list. A text column whose cells are all whole numbers is
// integer, and one whose cells are all numbers real (KeptColumns::shownType);
// a text is written as a target's name is (cleanText);
// their cells keep their texts (a text that is no number, in a column
// declared a number, is missing). A boolean is True or False, an integer
// its digits, a real the shortest text that reads back as the same double
// (with ".0" after a whole number).
class ListColumns {
 public:
  ListColumns() = default;
  // The columns of kept at indices chosen, in that order.
  ListColumns(const KeptColumns& kept, const std::vector<std::size_t>& chosen);

  std::size_t size() const { return infos_.size(); }
  // What the table says of column i; its texts stay with this object.
  const ColumnInfo& info(std::size_t i) const { return infos_[i]; }
  // The widest text of column i's cells as the text table shows it, in
  // characters (worked out from every cell on the first call).
  std::size_t widest(std::size_t i) const;
  // The cell of column i for the target at index (its row in kept).
  Cell cell(std::size_t i, std::size_t index) const;

 private:
  struct Kept {
    std::size_t column;  // in kept
    CellKind kind;
  };
  const KeptColumns* kept_ = nullptr;
  std::vector<Kept> chosen_;
  std::vector<std::string> names_;
  std::vector<ColumnInfo> infos_;
  mutable std::vector<std::optional<std::size_t>> widest_;
};

}  // namespace vesk
