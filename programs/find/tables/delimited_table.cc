#include "find/tables/delimited_table.h"

#include <cstring>

#include "find/tables/table_text.h"

namespace vesk {

void DelimitedTable::begin(const TableDescription& table) {
  columns_ = table.columns;
  line_.clear();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) line_ += delimiter_;
    append(table.info(i).name);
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
  // Only a name can hold what a reader would split a row at, or take for
  // something else.
  const std::string clean = cleanText(value);
  if (delimiter_ == ',') {
    appendCsvField(line_, clean);
  } else {
    line_ += backslashEscaped(clean);
  }
}

void DelimitedTable::formatRows(const StarBatch& batch, std::string& out) const {
  // Only a text column can hold what needs quotes; numbers never do.
  std::vector<char> quotable;
  for (const Column column : columns_) {
    quotable.push_back(delimiter_ == ',' && columnInfo(column).kind == CellKind::text ? 1 : 0);
  }
  // A row is built in place: each cell at most doubled and quoted.
  const std::size_t rowBound = columns_.size() * (2 * longestStarCell + 3) + 1;
  char* const block = rowRoom(batch.size() * rowBound);
  char* at = block;
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) *at++ = delimiter_;
      char* const end = writeStarCell(columns_[i], star, at);
      if (end == nullptr) continue;
      const std::string_view value(at, static_cast<std::size_t>(end - at));
      if (quotable[i] != 0 && csvNeedsQuotes(value)) {
        std::string quoted;
        appendCsvField(quoted, value);
        std::memcpy(at, quoted.data(), quoted.size());
        at += quoted.size();
      } else {
        at = end;
      }
    }
    *at++ = '\n';
  }
  out.append(block, static_cast<std::size_t>(at - block));
}

}  // namespace vesk
