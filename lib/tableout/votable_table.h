#pragma once

#include <string>
#include <vector>

#include "tableout/base64_text.h"
#include "tableout/table_writer.h"

namespace vesk {

// A VOTable 1.4 document with one RESOURCE holding one TABLE in TABLEDATA
// form. When a column is a position, the RESOURCE holds first the COOSYS
// "icrs" of their frame (the ICRS, equinox J2000), which their FIELD
// elements refer to (ref); galactic coordinates, the COOSYS "galactic".
// The table begins with the table's meta entries, texts as INFO
// elements (the comment as their content) and numbers as PARAM elements
// (double or long, with unit, UCD and description); then a FIELD per column
// with its datatype (long, double, boolean, or char of any length), width,
// decimals (precision; none for a column of any decimals), unit, UCD and
// description, and for an integer column the null value
// -9223372036854775808. In the rows a missing integer is that null value, a
// boolean T or F, and a missing real, boolean or text is an empty cell. Every text is
// escaped for XML and written as well-formed UTF-8. The description's
// resourceInfo come first in the RESOURCE, as INFO elements, and endWith's
// trailer after the TABLE; its ucds replace the columns' own.
//
// With binary2, the rows are in BINARY2 form instead: one STREAM of base64
// text (lines of 76 characters) of the rows' bytes, each row a byte of null
// flags per eight columns (the first column's the first byte's highest bit)
// and then its values: a long or a double as 8 bytes, most significant
// first; a boolean as T or F; a text as its length in 4 bytes and its UTF-8
// bytes. A missing value has its flag set; its bytes are then the null
// value of an integer, NaN, ? or an empty text.
class VotableTable : public TableWriter {
 public:
  explicit VotableTable(TextSink& sink, VotableEncoding encoding = VotableEncoding::tabledata)
      : sink_(sink), binary2_(encoding == VotableEncoding::binary2) {}
  void begin(const TableDescription& table) override;
  void row(const std::vector<Cell>& cells) override;
  void end() override;
  void formatRows(const StarBatch& batch, std::string& out) const override;
  void writeRows(std::string_view formatted, std::size_t rowCount) override;
  void endWith(const std::vector<MetaEntry>& trailer) override;
  // The rows of BINARY2 are one base64 stream.
  bool rowsStandAlone() const override { return !binary2_; }

 private:
  void formatBinaryRows(const StarBatch& batch, std::string& out) const;

  TextSink& sink_;
  bool binary2_;
  std::vector<Column> columns_;
  std::vector<CellKind> kinds_;
  std::string line_;
  Base64Lines base64_;
  std::string text_;
};

}  // namespace vesk
