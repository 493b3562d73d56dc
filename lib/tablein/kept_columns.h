#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tablein/table_reader.h"
#include "tablein/table_source.h"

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
  // Appends every row of batch, as addRow would one by one, the work shared
  // out by run (on the calling thread when it is empty).
  void addRows(const TableBatch& batch, const ParallelRun& run);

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
  // What the cells of a column seen so far could be read as.
  struct Evidence {
    bool any = false;      // a text cell
    bool onlyText = true;  // no cell of another kind but null
    bool whole = true;     // every text cell a whole number
    bool number = true;    // every text cell a number
    void add(const Evidence& other) {
      any = any || other.any;
      onlyText = onlyText && other.onlyText;
      whole = whole && other.whole;
      number = number && other.number;
    }
  };
  // Rows of one column added at once, from row firstRow on.
  struct Segment {
    std::size_t firstRow = 0;
    std::size_t count = 0;
    std::unique_ptr<TableCell::Kind[]> kinds;
    std::unique_ptr<std::uint64_t[]> values;  // integer, real's bits, or a text's start
    std::unique_ptr<std::uint32_t[]> sizes;   // a text's bytes
    std::unique_ptr<char[]> texts;
  };
  // The rows added one by one since the last segment.
  struct Values {
    std::vector<TableCell::Kind> kinds;
    std::vector<std::uint64_t> values;
    std::vector<std::uint32_t> sizes;
    std::string texts;
  };
  struct Column {
    std::vector<Segment> segments;
    Values loose;  // the rows after the last segment
    std::size_t looseFirst = 0;
    Evidence evidence;
  };
  static void noteCell(const TableCell& cell, std::string_view text, Evidence& evidence);

  std::vector<TableColumn> columns_;
  bool typesDeclared_ = true;
  std::vector<Column> values_;
  std::size_t rows_ = 0;
};

}  // namespace vesk
