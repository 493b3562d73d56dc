/*
 * Writes a table as a VOTable document in pieces that have to come in order: begin gives
 * everything up to the first row, then come the rows, and end or endWith closes the elements that
 * begin left open. begin also keeps the columns and their kinds, which decide how a cell is
 * escaped and how a missing one is written. Rows take one of two paths with the same layout: row
 * writes ready cells to the sink, while formatRows decodes a batch into the caller's text, which
 * writeRows sends on.
 */
#include "find/tables/votable_table.h"

#include <algorithm>
#include <cstring>

#include "find/tables/table_text.h"

namespace vesk {

namespace {

// The ID of the COOSYS element that the positions refer to.
constexpr std::string_view frameId = "icrs";

// The smallest 64-bit integer: no id, count or index comes near it.
constexpr std::string_view integerNull = "-9223372036854775808";

// Whether xmlEscaped gives text as it is: printable ASCII without & < > "
// or '.
bool isPlainXml(std::string_view text) {
  for (const char c : text) {
    // A byte from 0x80 up fails whether char is signed (it is negative, below 0x20) or unsigned
    // (it is above 0x7E).
    if (c < 0x20 || c > 0x7E || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
      return false;
    }
  }
  return true;
}

void appendAttribute(std::string& out, const char* name, std::string_view value) {
  // An empty value leaves the attribute out, so callers can pass an absent unit or UCD as it is.
  if (value.empty()) return;
  out += ' ';
  out += name;
  out += "=\"";
  out += xmlEscaped(value);
  out += '"';
}

// An INFO element: name, value and the comment as its text.
void appendInfo(std::string& out, const char* indent, const MetaEntry& entry) {
  out += indent;
  out += "<INFO";
  appendAttribute(out, "name", entry.name);
  // The value is written even when it is empty, so that an INFO element always has one.
  out += " value=\"" + xmlEscaped(entry.value) + '"';
  appendAttribute(out, "ucd", entry.ucd);
  out += '>' + xmlEscaped(entry.comment) + "</INFO>\n";
}

void appendDescription(std::string& out, std::string_view description) {
  if (description.empty()) return;
  out += "    <DESCRIPTION>" + xmlEscaped(description) + "</DESCRIPTION>\n";
}

}  // namespace

void VotableTable::begin(const TableDescription& table) {
  std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VOTABLE version=\"1.4\" xmlns=\"http://www.ivoa.net/xml/VOTable/v1.3\"\n"
      "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
      "  xsi:schemaLocation=\"http://www.ivoa.net/xml/VOTable/v1.3 "
      "http://www.ivoa.net/xml/VOTable/VOTable-1.4.xsd\">\n"
      " <RESOURCE type=\"results\">\n";
  for (const MetaEntry& entry : table.resourceInfo) appendInfo(head, "  ", entry);
  // The frame that the positions refer to, before the TABLE.
  const bool framed = std::any_of(table.columns.begin(), table.columns.end(), [](Column column) {
    return columnInfo(column).frame == ColumnFrame::icrs;
  });
  // One COOSYS serves all position columns, and its ID has to be the same frameId that their ref
  // attributes carry.
  if (framed) {
    head += "  <COOSYS ID=\"" + std::string(frameId) + "\" system=\"" + std::string(positionFrame) +
            "\" equinox=\"" + std::string(positionEquinox) + "\"/>\n";
  }
  head += "  <TABLE>\n";
  // A table's INFO elements come before its PARAM and FIELD elements.
  for (const MetaEntry& entry : table.meta) {
    if (entry.kind == MetaKind::text) appendInfo(head, "   ", entry);
  }
  // The second pass takes the numbers that the first one skipped, so entries given as real, text,
  // integer come out as text, real, integer.
  for (const MetaEntry& entry : table.meta) {
    if (entry.kind == MetaKind::text) continue;
    head += "   <PARAM";
    appendAttribute(head, "name", entry.name);
    head += entry.kind == MetaKind::real ? " datatype=\"double\"" : " datatype=\"long\"";
    appendAttribute(head, "unit", entry.unit);
    appendAttribute(head, "ucd", entry.ucd);
    head += " value=\"" + xmlEscaped(entry.value) + '"';
    if (entry.comment.empty()) {
      head += "/>\n";
    } else {
      head += ">\n";
      appendDescription(head, entry.comment);
      head += "   </PARAM>\n";
    }
  }
  kinds_.clear();
  columns_ = table.columns;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const ColumnInfo& info = columnInfo(table.columns[c]);
    // ucds may be shorter than the columns, and an empty entry keeps the column's own UCD.
    const bool otherUcd = c < table.ucds.size() && !table.ucds[c].empty();
    kinds_.push_back(info.kind);
    head += "   <FIELD";
    appendAttribute(head, "name", info.name);
    switch (info.kind) {
      case CellKind::integer:
        head += " datatype=\"long\"";
        break;
      case CellKind::real:
        head += " datatype=\"double\"";
        break;
      case CellKind::text:
        head += " datatype=\"char\" arraysize=\"*\"";
        break;
    }
    // A width of 0 stands for any length, as for target_name, and is left out.
    if (info.width > 0) head += " width=\"" + std::to_string(info.width) + '"';
    if (info.kind == CellKind::real) head += " precision=\"" + std::to_string(info.decimals) + '"';
    appendAttribute(head, "unit", info.unit);
    appendAttribute(head, "ucd", otherUcd ? std::string_view(table.ucds[c]) : info.ucd);
    if (info.frame == ColumnFrame::icrs) appendAttribute(head, "ref", frameId);
    head += ">\n";
    appendDescription(head, info.description);
    if (info.kind == CellKind::integer) {
      head += "    <VALUES null=\"" + std::string(integerNull) + "\"/>\n";
    }
    head += "   </FIELD>\n";
  }
  head += "   <DATA>\n    <TABLEDATA>\n";
  // The whole head goes to the sink in one write, with TABLEDATA left open for the rows.
  sink_.write(head);
}

// There must be no more cells than columns given to begin, as kinds_ is indexed by cell.
void VotableTable::row(const std::vector<Cell>& cells) {
  line_ = "     <TR>";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    if (cell.missing) {
      // An integer has no empty form here, so it takes the null value that its FIELD declares.
      if (kinds_[i] == CellKind::integer) {
        line_ += "<TD>";
        line_ += integerNull;
        line_ += "</TD>";
      } else {
        line_ += "<TD/>";
      }
      continue;
    }
    line_ += "<TD>";
    // Only texts are escaped; the digits, sign and point of a number need nothing.
    line_ += kinds_[i] == CellKind::text ? xmlEscaped(cell.text) : cell.text;
    line_ += "</TD>";
  }
  line_ += "</TR>\n";
  sink_.write(line_);
}

void VotableTable::formatRows(const StarBatch& batch, std::string& out) const {
  const auto put = [](char*& at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  // A row is built in place: a text escaped for XML is at most six times
  // as long.
  std::vector<char> row(32 + columns_.size() * (6 * longestStarCell + integerNull.size() + 16));
  // This is only an estimate of the usual size; out still grows when rows are longer.
  out.reserve(out.size() + batch.size() * (16 + columns_.size() * 18));
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    char* at = row.data();
    put(at, "     <TR>");
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // The value is written four bytes ahead, leaving just the room for "<TD>", so that a plain
      // value need not be moved.
      char* const cell = at + 4;
      char* const end = writeStarCell(columns_[i], star, cell);
      if (end == nullptr) {
        if (kinds_[i] == CellKind::integer) {
          put(at, "<TD>");
          put(at, integerNull);
          put(at, "</TD>");
        } else {
          put(at, "<TD/>");
        }
        // Nothing has moved at past the tag room yet, so the missing form simply overwrites it.
        continue;
      }
      const std::string_view value(cell, static_cast<std::size_t>(end - cell));
      if (kinds_[i] == CellKind::text && !isPlainXml(value)) {
        // The escaped text needs a string of its own, because value lies in the very bytes that
        // the next writes overwrite.
        const std::string escaped = xmlEscaped(value);
        put(at, "<TD>");
        put(at, escaped);
      } else {
        std::memcpy(at, "<TD>", 4);
        at = end;
      }
      put(at, "</TD>");
    }
    put(at, "</TR>\n");
    out.append(row.data(), static_cast<std::size_t>(at - row.data()));
  }
}

void VotableTable::end() {
  endWith({});
}

// The trailer can tell what is known only after the last row, such as that the result was cut
// short. Nothing may be written after this.
void VotableTable::endWith(const std::vector<MetaEntry>& trailer) {
  std::string tail =
      "    </TABLEDATA>\n"
      "   </DATA>\n"
      "  </TABLE>\n";
  for (const MetaEntry& entry : trailer) appendInfo(tail, "  ", entry);
  tail +=
      " </RESOURCE>\n"
      "</VOTABLE>\n";
  sink_.write(tail);
}

}  // namespace vesk
