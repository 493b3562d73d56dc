#pragma once

#include <string>
#include <vector>

#include "tableout/table_writer.h"

namespace vesk {

// CSV (delimiter ',') or TSV (delimiter '\t'): a header line of the names,
// then one line per row; a missing value is empty. A text is written clean
// (cleanText), in CSV quoted where it must be (appendCsvField), in TSV with
// its control characters escaped (backslashEscaped).
class DelimitedTable : public TableWriter {
 public:
  DelimitedTable(TextSink& sink, char delimiter) : sink_(sink), delimiter_(delimiter) {}
  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override {}
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t) override { sink_.write(formatted); }

 private:
  void append(std::string_view value);

  TextSink& sink_;
  char delimiter_;
  std::vector<Column> columns_;
  std::string line_;
};

}  // namespace vesk
