#pragma once

#include <string>
#include <vector>

#include "find/tables/table_writer.h"

namespace vesk {

// Aligned columns under a header line. The widths come from the columns
// themselves (the widest value each can hold) and, where the table
// description gives one, the widest value of its rows, so rows are written
// as they come.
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
  std::vector<std::size_t> widths_;
  std::string line_;
};

}  // namespace vesk
