#pragma once

#include <string>
#include <vector>

#include "tableout/table_writer.h"

namespace vesk {

// ECSV 1.0, the character-separated table with a YAML header that astropy
// reads as it is. The header, in lines that begin with "# ": the delimiter
// (a comma); every column with its name, unit, datatype (int64, float64, bool
// or string), the format of its decimals ("%.7f", none for a column of any
// decimals), its description and, in the
// column's meta, its UCD; then the table's meta entries in their order (texts
// as quoted strings, reals and integers as numbers, each followed by a YAML
// comment with its unit and comment). Then the names and the rows as CSV: a
// missing value is an empty field, which a reader takes as masked; a text
// that holds a comma, a quote or a line end, or begins with '#', is quoted.
// Every text is written as well-formed UTF-8.
class EcsvTable : public TableWriter {
 public:
  explicit EcsvTable(TextSink& sink) : sink_(sink) {}
  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override {}
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t) override { sink_.write(formatted); }

 private:
  TextSink& sink_;
  std::vector<Column> columns_;
  std::vector<CellKind> kinds_;
  std::string line_;
};

}  // namespace vesk
