#pragma once

#include <string>
#include <vector>

#include "tableout/table_writer.h"

namespace vesk {

// The most characters a cell of the text table shows: a longer one is cut
// to one less and "…".
inline constexpr std::size_t widestTextCell = 64;

// Aligned columns under a header line, in characters. The widths come from
// the columns themselves (the widest value each can hold) and, where the
// table description gives one, the widest value of its rows (in the
// characters backslashEscaped gives), so rows are written as they come; a
// column whose widest value passes widestTextCell is that wide, its longer
// cells cut, and its name in the header ends in "…" to say so. A cell shows
// its text on one line (backslashEscaped: control characters escaped, each
// stray byte and NUL as U+FFFD).
class TextTable : public TableWriter {
 public:
  explicit TextTable(TextSink& sink) : sink_(sink) {}
  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override {}
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t) override { sink_.write(formatted); }

 private:
  void writeLine(const std::vector<const std::string*>& texts);

  TextSink& sink_;
  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;  // in characters
  std::string line_;
};

}  // namespace vesk
