#pragma once

#include <string>
#include <vector>

#include "tableout/table_writer.h"

namespace vesk {

// A table as an HTML page for a browser: a title, the table's text meta
// entries and real ones as a list, then the rows in a table with a header of
// the column names (class "rows", each cell as the text formats write it, a
// missing value empty), then the page's links below. Every text is escaped.
class HtmlTable : public TableWriter {
 public:
  // links: HTML of the page's own, written as it stands after the table.
  HtmlTable(TextSink& sink, std::string title, std::string links)
      : sink_(sink), title_(std::move(title)), links_(std::move(links)) {}
  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override;
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t) override { sink_.write(formatted); }

 private:
  TextSink& sink_;
  std::string title_;
  std::string links_;
  std::vector<Column> columns_;
  std::string line_;
};

// Text made safe for HTML: & < > " ' as entities, and well-formed UTF-8.
std::string htmlEscaped(std::string_view text);

}  // namespace vesk
