/*
 * Writes a table as a commented YAML header, a line of column names and CSV rows. begin must come
 * first, since it sets the columns and kinds by which both row paths decide what may need quotes.
 * row sends one line of cells to the sink; formatRows builds a batch's lines without touching the
 * sink, and writeRows sends such text on. Both paths must write the same value alike.
 */
#include "tableout/ecsv_table.h"

#include <cstring>

#include "tableout/table_text.h"

namespace vesk {

namespace {

const char* datatypeOf(CellKind kind) {
  switch (kind) {
    case CellKind::integer:
      return "int64";
    case CellKind::real:
      return "float64";
    case CellKind::boolean:
      return "bool";
    case CellKind::text:
      break;
  }
  return "string";
}

// A YAML comment's text: one line.
std::string commentText(std::string_view text) {
  std::string line = validUtf8(text);
  for (char& c : line) {
    // A line end left in would close the comment and put the rest of the text outside the header's
    // "# " lines. The cast keeps the bytes of multi-byte characters, which can be negative as
    // char, from passing for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

// Whether appendField writes text as it is: printable ASCII that
// appendCsvField writes as it is.
bool isPlainField(std::string_view text) {
  for (const char c : text) {
    // A byte above 0x7F fails either way: it is below 0x20 where char is signed and above 0x7E
    // where it is not.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return !csvNeedsQuotes(text);
}

void appendField(std::string& line, std::string_view text) {
  appendCsvField(line, cleanText(text));
}

}  // namespace

void EcsvTable::begin(const TableDescription& table) {
  std::string header = "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n";
  kinds_.clear();
  columns_ = table.columns;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& info = table.info(i);
    kinds_.push_back(info.kind);
    header += "# - {name: " + yamlQuoted(info.name);
    if (!info.unit.empty()) header += ", unit: " + yamlQuoted(info.unit);
    header += ", datatype: ";
    header += datatypeOf(info.kind);
    if (info.kind == CellKind::real && info.decimals >= 0) {
      header += ", format: " + yamlQuoted("%." + std::to_string(info.decimals) + "f");
    }
    if (!info.description.empty()) header += ", description: " + yamlQuoted(info.description);
    if (!info.ucd.empty()) header += ", meta: {ucd: " + yamlQuoted(info.ucd) + "}";
    header += "}\n";
  }
  if (!table.meta.empty()) header += "# meta:\n";
  for (const MetaEntry& entry : table.meta) {
    header += "#   " + yamlQuoted(entry.name) + ": ";
    // Numbers stay unquoted so that YAML reads them as numbers and not as strings.
    header += entry.kind == MetaKind::text ? yamlQuoted(entry.value) : entry.value;
    std::string comment;
    if (!entry.unit.empty()) comment = "[" + entry.unit + "]";
    if (!entry.comment.empty()) comment += (comment.empty() ? "" : " ") + entry.comment;
    if (!comment.empty()) header += "  # " + commentText(comment);
    header += '\n';
  }
  sink_.write(header);

  line_.clear();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) line_ += ',';
    appendField(line_, table.info(i).name);
  }
  line_ += '\n';
  sink_.write(line_);
}

void EcsvTable::row(const std::vector<Cell>& cells) {
  line_.clear();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line_ += ',';
    // The comma is already out, so a missing cell leaves an empty field and the later ones keep
    // their places.
    if (cells[i].missing) continue;
    // Numbers are digits, a sign and a point: nothing to quote.
    if (kinds_[i] == CellKind::text) {
      appendField(line_, cells[i].text);
    } else {
      line_ += cells[i].text;
    }
  }
  line_ += '\n';
  sink_.write(line_);
}

void EcsvTable::formatRows(const StarBatch& batch, std::string& out) const {
  // A row is built in place; a text that is not plain is written as
  // appendField writes it, which at most doubles it.
  const std::size_t rowBound = columns_.size() * (6 * longestStarCell + 3) + 1;
  char* const block = rowRoom(batch.size() * rowBound);
  char* at = block;
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i > 0) *at++ = ',';
      char* const end = writeStarCell(columns_[i], star, at);
      if (end == nullptr) continue;
      const std::string_view value(at, static_cast<std::size_t>(end - at));
      // Numbers are digits, a sign and a point: nothing to quote.
      if (kinds_[i] != CellKind::text || isPlainField(value)) {
        at = end;
        continue;
      }
      // value points into the very bytes about to be overwritten, so the quoted form is made apart
      // and then copied over them.
      std::string field;
      appendField(field, value);
      std::memcpy(at, field.data(), field.size());
      at += field.size();
    }
    *at++ = '\n';
  }
  out.append(block, static_cast<std::size_t>(at - block));
}

}  // namespace vesk
