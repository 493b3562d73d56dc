#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tablein/table_reader.h"

// The columns of a table kept whole: each column's description and its
// cells, row after row, in little memory (a kind, eight bytes and the text).

namespace vesk {

class KeptColumns {
 public:
  // Starts over with these columns and no row; typesDeclared: whether their
  // file says what each holds (TableReader::declaresTypes).
  void reset(const std::vector<TableColumn>& columns, bool typesDeclared = true);

  // Appends a row: cell c of batch row r for each column.
  void addRow(const TableBatch& batch, std::size_t r);

  const std::vector<TableColumn>& columns() const { return columns_; }
  std::size_t rows() const { return rows_; }
  // The cell of column c at row r: a text (a quoted CSV field's quotes
  // undoubled), an integer, a real, or null (an absent cell is null).
  TableCell cell(std::size_t c, std::size_t r) const;
  // What column c holds: the type its file declares; in a file that
  // declares none (a delimited table), a column with a cell that is not
  // null, whose every such cell is a whole number in 64 bits, is integer,
  // one whose every such cell is a number (as std::from_chars reads them,
  // the whole text) is real, and any other text.
  ColumnType shownType(std::size_t c) const;

 private:
  struct Values {
    std::vector<TableCell::Kind> kinds;
    std::vector<std::uint64_t> values;  // integer, real's bits, or a text's start
    std::vector<std::uint32_t> sizes;   // a text's bytes
    std::string texts;
  };
  std::vector<TableColumn> columns_;
  bool typesDeclared_ = true;
  std::vector<Values> values_;
  std::size_t rows_ = 0;
};

}  // namespace vesk
