#include "tableout/delimited_table.h"

#include <algorithm>

#include "tableout/table_text.h"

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
  // A star's own cells, the only ones a batch has, are digits, signs,
  // points, colons and the letters of a class: none needs quotes or
  // escapes. The rows are made a few hundred at a time, in a room that stays in the
  // processor's cache, and appended.
  constexpr std::size_t blockRows = 256;
  const std::size_t rowBound = columns_.size() * (longestStarCell + 1) + 1;
  char* const block = rowRoom(blockRows * rowBound);
  for (std::size_t first = 0; first < batch.size(); first += blockRows) {
    const std::size_t last = std::min(batch.size(), first + blockRows);
    char* at = block;
    for (std::size_t r = first; r < last; ++r) {
      at = writeStarRow(columns_, delimiter_, cellSourceOf(batch, r), at);
    }
    out.append(block, static_cast<std::size_t>(at - block));
  }
}

}  // namespace vesk
