/*
 * Writes a table as right-aligned text columns, two blanks apart. begin fixes the widths and sends
 * the header; row and formatRows pad to those widths, so begin has to come first. row sends its
 * line to the sink through writeLine, while formatRows builds a whole batch in one block and
 * appends it to the caller's string, for writeRows to pass on.
 */
#include "tableout/text_table.h"

#include <algorithm>
#include <cstring>

#include "tableout/table_text.h"

namespace vesk {

namespace {

const std::string missingText = "-";
// What ends a cut cell, and the name of a column with cut cells.
constexpr std::string_view cutMark = "\xE2\x80\xA6";

// Printable ASCII without a backslash: a cell that backslashEscaped keeps as
// it is, one character a byte.
bool isPlainAscii(std::string_view text) {
  for (const char c : text) {
    // Bytes from 0x80 up fail whether char is signed or not: they are negative, or above 0x7E.
    if (c < 0x20 || c > 0x7E || c == '\\') return false;
  }
  return true;
}

}  // namespace

void TextTable::begin(const TableDescription& table) {
  widths_.clear();
  columns_ = table.columns;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& info = table.info(i);
    const std::size_t widest = i < table.widths.size() ? table.widths[i] : 0;
    std::string name(info.name);
    if (widest > widestTextCell) name += cutMark;
    // The mark is already part of the name when it is counted. A widest value of 80 counts as 64
    // here, so only a longer name or info.width makes the column wider.
    widths_.push_back(std::max({characterCount(name), static_cast<std::size_t>(info.width),
                                std::min(widest, widestTextCell)}));
    names.push_back(std::move(name));
  }
  std::vector<const std::string*> texts;
  for (const std::string& name : names) texts.push_back(&name);
  writeLine(texts);
}

void TextTable::row(const std::vector<Cell>& cells) {
  std::vector<std::string> shown;
  shown.reserve(cells.size());
  for (const Cell& cell : cells) {
    if (cell.missing) {
      shown.push_back(missingText);
      continue;
    }
    // Most cells are numbers and plain names, shown as they are.
    std::string text = isPlainAscii(cell.text) ? cell.text : backslashEscaped(cleanText(cell.text));
    if (characterCount(text) > widestTextCell) {
      // Cut after widestTextCell - 1 characters, never inside one.
      std::size_t at = 0;
      // Each pass takes a lead byte and the continuation bytes (10xxxxxx) behind it: 63 characters
      // stay and the mark is the 64th.
      for (std::size_t kept = 0; kept + 1 < widestTextCell; ++kept) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
      }
      text.resize(at);
      text += cutMark;
    }
    shown.push_back(std::move(text));
  }
  std::vector<const std::string*> texts;
  texts.reserve(shown.size());
  for (const std::string& text : shown) texts.push_back(&text);
  writeLine(texts);
}

void TextTable::writeLine(const std::vector<const std::string*>& texts) {
  line_.clear();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) line_ += "  ";
    const std::string& text = *texts[i];
    const std::size_t characters = isPlainAscii(text) ? text.size() : characterCount(text);
    // A text wider than its column gets no padding and pushes the rest of the line right; the test
    // also keeps the unsigned difference from wrapping.
    if (characters < widths_[i]) line_.append(widths_[i] - characters, ' ');
    line_ += text;
  }
  line_ += '\n';
  sink_.write(line_);
}

void TextTable::formatRows(const StarBatch& batch, std::string& out) const {
  // The 1 is for the line end. Each column counts its width or the longest star cell, whichever is
  // more, and two blanks, to bound the unchecked writes below.
  std::size_t rowBytes = 1;
  for (const std::size_t width : widths_) rowBytes += std::max(width, longestStarCell) + 2;
  const std::size_t rowBound = rowBytes;
  char* const block = rowRoom(batch.size() * rowBound);
  char* at = block;
  char text[longestStarCell];
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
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
  }
  out.append(block, static_cast<std::size_t>(at - block));
}

}  // namespace vesk
