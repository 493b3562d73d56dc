#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "star_columns.h"

// A table format: one writer per format, all fed the same way, so that a
// new format is one more writer.

namespace vesk {

enum class TableFormat { text, csv, tsv };

// The format of a --format word ("text", "csv", "tsv"), if it is one.
std::optional<TableFormat> formatNamed(std::string_view name);
// The format that an output file name's extension asks for: ".csv" and
// ".tsv" (in any case), else text.
TableFormat formatOfFileName(std::string_view fileName);

// Where a writer's bytes go. A sink keeps its own errors: a writer never
// looks at them.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
};

// What a table holds besides its rows.
struct TableDescription {
  std::vector<Column> columns;  // in the order written
};

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Once, before the first row.
  virtual void begin(const TableDescription& table) = 0;
  // One row: a cell for each column of the table, in its order.
  virtual void row(const std::vector<Cell>& cells) = 0;
  // Once, after the last row (also when there was none).
  virtual void end() = 0;
};

// - text: a header line of the column names, then one line per row, every
//   column right-aligned to the wider of its name and its widest value, two
//   blanks between columns, a missing value as "-".
// - csv, tsv: a header line of the names, then one line per row, values
//   separated by a comma or a tab, a missing value empty; a CSV value that
//   holds a comma, a quote or a line end is quoted.
// Lines end with a line feed.
std::unique_ptr<TableWriter> makeTableWriter(TableFormat format, TextSink& sink);

}  // namespace vesk
