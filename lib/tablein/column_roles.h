#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tablein/table_reader.h"

// The columns a program wants of a table it is handed (positions, vesk-mkcat's
// magnitudes), found the same way for every program: by the UCD where the
// table gives UCDs, else by the names archives and astropy usually give them.

namespace vesk {

enum class ColumnRole { ra, dec, blue, red };

// What a role is called in messages: "right ascension", "blue magnitude".
std::string_view roleWords(ColumnRole role);

// The usual UCDs and names of each role, in one table for every program.
struct UsualColumns {
  ColumnRole role;
  std::vector<std::string_view> mainUcds;   // the main one of its kind
  std::vector<std::string_view> otherUcds;  // of its kind, not marked main
  std::vector<std::string_view> names;
};
const std::vector<UsualColumns>& usualColumns();

// A role's column found, or why not.
struct ColumnFound {
  std::optional<std::size_t> index;
  std::string how;  // "by its UCD pos.eq.ra;meta.main", "by its name"
  // Without an index: the columns that could each be it (two or more), or
  // none when no column could.
  std::vector<std::size_t> candidates;
};

// Finds the column of role among columns.
ColumnFound findUsualColumn(const std::vector<TableColumn>& columns, ColumnRole role);

// The column called name: the one of exactly that name, else the only one
// whose name differs from it in case alone.
std::optional<std::size_t> namedColumn(const std::vector<TableColumn>& columns,
                                       std::string_view name);

// Why a role's column was not found, for a message: "no column is the right
// ascension (the columns: a, b; HINT)" or "two columns could be the right
// ascension: RAJ2000, _RAJ2000 (HINT)".
std::string notFoundText(const ColumnFound& found, const std::vector<TableColumn>& columns,
                         ColumnRole role, std::string_view hint);

}  // namespace vesk
