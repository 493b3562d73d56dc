/*
 * Writes a table as right-aligned columns, two spaces apart. begin fixes the widths that row and
 * formatRows then pad to, so it has to come first. row sends its line to the sink at once, while
 * formatRows only appends a batch's lines to the caller's text, which writeRows passes on.
 */
#include "find/tables/text_table.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

const std::string missingText = "-";

}  // namespace

void TextTable::begin(const TableDescription& table) {
  widths_.clear();
  columns_ = table.columns;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& info = columnInfo(table.columns[i]);
    // The description may give fewer widths than columns; the rest count as 0.
    const std::size_t widest = i < table.widths.size() ? table.widths[i] : 0;
    widths_.push_back(std::max({info.name.size(), static_cast<std::size_t>(info.width), widest}));
    names.emplace_back(info.name);
  }
  // Pointers are taken only once names is complete, since its growth would move the strings.
  std::vector<const std::string*> texts;
  for (const std::string& name : names) texts.push_back(&name);
  writeLine(texts);
}

void TextTable::row(const std::vector<Cell>& cells) {
  std::vector<const std::string*> texts;
  texts.reserve(cells.size());
  for (const Cell& cell : cells) texts.push_back(cell.missing ? &missingText : &cell.text);
  writeLine(texts);
}

void TextTable::writeLine(const std::vector<const std::string*>& texts) {
  line_.clear();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) line_ += "  ";
    const std::string& text = *texts[i];
    // A value wider than its column is written whole and pushes the rest of the line to the right.
    if (text.size() < widths_[i]) line_.append(widths_[i] - text.size(), ' ');
    line_ += text;
  }
  line_ += '\n';
  sink_.write(line_);
}

void TextTable::formatRows(const StarBatch& batch, std::string& out) const {
  // Room for the longest line: the line feed, and for each column two spaces and the larger of its
  // width and the longest star cell, as values are never cut.
  std::size_t rowBytes = 1;
  for (const std::size_t width : widths_) rowBytes += std::max(width, longestStarCell) + 2;
  std::vector<char> row(rowBytes);
  out.reserve(out.size() + batch.size() * rowBytes);
  char text[longestStarCell];
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    char* at = row.data();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) {
        *at++ = ' ';
        *at++ = ' ';
      }
      const char* end = writeStarCell(columns_[i], star, text);
      const std::string_view value =
          end == nullptr ? std::string_view(missingText)
                         : std::string_view(text, static_cast<std::size_t>(end - text));
      if (value.size() < widths_[i]) {
        std::memset(at, ' ', widths_[i] - value.size());
        at += widths_[i] - value.size();
      }
      std::memcpy(at, value.data(), value.size());
      at += value.size();
    }
    *at++ = '\n';
    out.append(row.data(), static_cast<std::size_t>(at - row.data()));
  }
}

}  // namespace vesk
