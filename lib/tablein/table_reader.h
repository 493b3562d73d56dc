#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tablein/table_failure.h"
#include "tablein/table_source.h"

// A table read a batch of rows at a time, whatever its format: its columns
// (name, type, unit, UCD, description) and each row's cells.

namespace vesk {

// What a column holds, as its file declares it. A delimited table declares
// nothing: its cells are texts.
enum class ColumnType { text, integer, real, boolean };

struct TableColumn {
  std::string name;  // empty in a delimited table without a header line
  ColumnType type = ColumnType::text;
  std::string unit;  // as the file writes it ("deg", "h", "arcsec"); empty: none
  std::string ucd;   // its UCD ("pos.eq.ra;meta.main"); empty: none
  std::string description;
  // Values a row (a FITS or VOTable array column: more than 1); a text is
  // one value.
  std::size_t arraySize = 1;
};

// One cell of a row.
struct TableCell {
  enum class Kind : std::uint8_t {
    text,     // text: a delimited table's cell, a text column's value
    integer,  // integer (a boolean: 1 or 0)
    real,     // real, finite or infinite (a NaN is null)
    null,     // a missing value; text holds the token when there was one ("NULL")
    absent,   // the row ends before this column
  };
  Kind kind = Kind::absent;
  // A text still written as a CSV field: its doubled quotes are still
  // doubled (cellText undoubles them).
  bool quoted = false;
  std::string_view text;
  std::int64_t integer = 0;
  double real = 0;
};

// A text cell's value, a quoted CSV field's doubled quotes made one in
// scratch.
std::string_view cellText(const TableCell& cell, std::string& scratch);

// Rows read at once: their cells stay valid until the next read.
class TableBatch {
 public:
  std::size_t size() const { return at_.size(); }
  // Where row r stands: its line (delimited tables, from 1) or its data row.
  std::int64_t at(std::size_t r) const { return at_[r]; }
  // A row that cannot be read whole (a malformed CSV record): what is wrong;
  // empty for a good row.
  std::string_view problem(std::size_t r) const { return problems_[r]; }
  // Cell c of row r; an absent cell past the row's end.
  const TableCell& cell(std::size_t r, std::size_t c) const {
    const std::size_t first = starts_[r];
    const std::size_t count = starts_[r + 1] - first;
    return c < count ? cells_[first + c] : absent_;
  }
  // The number of cells of row r (a delimited table's fields).
  std::size_t cellCount(std::size_t r) const { return starts_[r + 1] - starts_[r]; }

  // For the readers: a batch filled row by row.
  void clear();
  void beginRow(std::int64_t at, std::string_view problem = {});
  void addCell(const TableCell& cell) {
    if (cellsUsed_ < cells_.size()) {
      cells_[cellsUsed_] = cell;
    } else {
      cells_.push_back(cell);
    }
    starts_.back() = ++cellsUsed_;
  }
  // Appends the rows of other, whose texts stay where they are.
  void append(const TableBatch& other);
  // Appends the rows of parts[0] to parts[count - 1] in order, as append
  // would one by one, copied on the threads run gives.
  void append(const std::vector<TableBatch>& parts, std::size_t count, const ParallelRun& run);
  // Makes cell c of row r a null one, its text kept.
  void markNull(std::size_t r, std::size_t c) {
    cells_[starts_[r] + c].kind = TableCell::Kind::null;
  }
  // A copy of text that the batch keeps until it is cleared (an XML
  // text with its entities expanded, a text of a binary column).
  std::string_view keep(std::string_view text);

 private:
  std::vector<std::int64_t> at_;
  std::vector<std::string_view> problems_;
  std::vector<std::size_t> starts_{0};
  // The cells of the rows: the first cellsUsed_; those after, of rows
  // cleared, are kept to be overwritten rather than made anew.
  std::vector<TableCell> cells_;
  std::size_t cellsUsed_ = 0;
  // The kept texts, in chunks that never move.
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkUsed_ = 0;
  std::size_t chunkSize_ = 0;
  TableCell absent_;
};

// A table opened for reading.
class TableReader {
 public:
  virtual ~TableReader() = default;

  // The columns, in the file's order.
  const std::vector<TableColumn>& columns() const { return columns_; }
  // The names of the columns, in the file's order.
  std::vector<std::string> columnNames() const;
  // What reading recognised and passed over, for the error stream ("line 2:
  // a units line (deg, deg, mag), passed over").
  const std::vector<std::string>& notes() const { return notes_; }
  // "line" for a delimited table, whose rows are its lines, "row" else.
  virtual std::string_view place() const { return "row"; }
  // Whether the file says what each column holds (FITS, VOTable, ECSV); a
  // delimited table's columns are texts because it says nothing.
  virtual bool declaresTypes() const { return true; }
  // Whether the first line was a header line (a delimited table); the
  // others always have names.
  bool hasHeader() const { return hasHeader_; }
  // The line of the header line, 0 when there is none or the format has none.
  std::int64_t headerLine() const { return headerLine_; }
  // A first line taken for the header line since one of its fields is no
  // value (HeaderRule::detect): the index of the first such field.
  std::optional<std::size_t> headerEvidence() const { return headerEvidence_; }

  // The next rows (up to some thousands) into batch; an empty batch at the
  // end. A failure ends the reading: the table is not to be used.
  virtual std::optional<TableFailure> next(TableBatch& batch) = 0;

 protected:
  std::vector<TableColumn> columns_;
  std::vector<std::string> notes_;
  bool hasHeader_ = true;
  std::int64_t headerLine_ = 0;
  std::optional<std::size_t> headerEvidence_;
};

// The reader of a table, or what is wrong with it.
struct OpenedTable {
  std::unique_ptr<TableReader> reader;
  std::optional<TableFailure> failure;
};

// The rows a batch holds at most.
inline constexpr std::size_t batchRows = 65536;

}  // namespace vesk
