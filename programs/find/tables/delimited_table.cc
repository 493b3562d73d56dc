#include "find/tables/delimited_table.h"

namespace vesk {

void DelimitedTable::begin(const TableDescription& table) {
  line_.clear();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) line_ += delimiter_;
    append(columnInfo(table.columns[i]).name);
  }
  line_ += '\n';
  sink_.write(line_);
}

void DelimitedTable::row(const std::vector<Cell>& cells) {
  line_.clear();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line_ += delimiter_;
    if (!cells[i].missing) append(cells[i].text);
  }
  line_ += '\n';
  sink_.write(line_);
}

void DelimitedTable::append(std::string_view value) {
  // No value of ours holds these; a CSV reader would split one that did.
  if (delimiter_ == ',' && value.find_first_of(",\"\r\n") != std::string_view::npos) {
    line_ += '"';
    for (const char c : value) {
      if (c == '"') line_ += '"';
      line_ += c;
    }
    line_ += '"';
    return;
  }
  line_ += value;
}

}  // namespace vesk
