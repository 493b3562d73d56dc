#pragma once

#include <string>
#include <vector>

#include "find/tables/table_writer.h"

namespace vesk {

// A VOTable 1.4 document with one RESOURCE holding one TABLE in TABLEDATA
// form. When a column is a position, the RESOURCE holds first the COOSYS
// "icrs" of their frame (the ICRS, equinox J2000), which their FIELD
// elements refer to (ref). The table begins with the table's meta entries, texts as INFO
// elements (the comment as their content) and numbers as PARAM elements
// (double or long, with unit, UCD and description); then a FIELD per column
// with its datatype (long, double, or char of any length), width, decimals
// (precision), unit, UCD and description, and for an integer column the
// null value -9223372036854775808. In the rows a missing integer is that
// null value, and a missing real or text is an empty cell. Every text is
// escaped for XML and written as well-formed UTF-8. The description's
// resourceInfo come first in the RESOURCE, as INFO elements, and endWith's
// trailer after the TABLE; its ucds replace the columns' own.
class VotableTable : public TableWriter {
 public:
  explicit VotableTable(TextSink& sink) : sink_(sink) {}
  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override;
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t) override { sink_.write(formatted); }
  void endWith(const std::vector<MetaEntry>& trailer) override;

 private:
  TextSink& sink_;
  std::vector<Column> columns_;
  std::vector<CellKind> kinds_;
  std::string line_;
};

}  // namespace vesk
