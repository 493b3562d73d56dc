/*
 * Writes a table as an HTML page in pieces: begin sends the head, the query list and the column
 * names, rows follow, and end closes the page. Rows come either as cells through row, or as star
 * batches that formatRows turns into text for writeRows to send. Both ways must give the same
 * markup.
 */
#include "serve/html_table.h"

#include "tableout/table_text.h"

namespace vesk {

std::string htmlEscaped(std::string_view text) {
  std::string out;
  // Going byte by byte is enough: in UTF-8 the bytes of a longer character are all above 7F and
  // cannot match one of these five.
  for (const char c : validUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void HtmlTable::begin(const TableDescription& table) {
  std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      htmlEscaped(title_) +
      "</title>\n"
      "<style>body{font-family:sans-serif;margin:1.5em}table.rows{border-collapse:collapse}"
      "table.rows td,table.rows th{padding:0.15em 0.6em;text-align:right;"
      "border-bottom:1px solid #ddd}</style>\n</head>\n<body>\n<h1>" +
      htmlEscaped(title_) + "</h1>\n<ul class=\"query\">\n";
  for (const MetaEntry& entry : table.meta) {
    head += "<li>";
    head += htmlEscaped(entry.name);
    head += ": ";
    head += htmlEscaped(entry.value);
    if (!entry.unit.empty()) {
      head += ' ';
      head += htmlEscaped(entry.unit);
    }
    head += "</li>\n";
  }
  // Kept for formatRows, which gets no table description; begin must therefore run first.
  columns_ = table.columns;
  head += "</ul>\n<table class=\"rows\">\n<thead><tr>";
  for (const Column column : table.columns) {
    head += "<th>" + htmlEscaped(columnInfo(column).name) + "</th>";
  }
  head += "</tr></thead>\n<tbody>\n";
  sink_.write(head);
}

void HtmlTable::row(const std::vector<Cell>& cells) {
  // The member is refilled for each row, so its memory is used again.
  line_ = "<tr>";
  for (const Cell& cell : cells) {
    line_ += "<td>";
    if (!cell.missing) line_ += htmlEscaped(cell.text);
    line_ += "</td>";
  }
  line_ += "</tr>\n";
  sink_.write(line_);
}

// Appends to out and touches neither the sink nor line_, so the formatting stays apart from the
// writing.
void HtmlTable::formatRows(const StarBatch& batch, std::string& out) const {
  char text[longestStarCell];
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    out += "<tr>";
    for (const Column column : columns_) {
      out += "<td>";
      // A nullptr marks a missing value, and the cell stays empty but present, so later cells keep
      // their columns.
      if (const char* end = writeStarCell(column, star, text); end != nullptr) {
        out += htmlEscaped(std::string_view(text, static_cast<std::size_t>(end - text)));
      }
      out += "</td>";
    }
    out += "</tr>\n";
  }
}

void HtmlTable::end() {
  // The links go out unescaped because they are HTML already; whoever builds them must escape any
  // text inside.
  sink_.write("</tbody>\n</table>\n" + links_ + "</body>\n</html>\n");
}

}  // namespace vesk
