/*
 * Writes a table as a VOTable document, its rows either as XML elements or as BINARY2 bytes in
 * base64. begin writes everything up to the first row and leaves the data elements open, rows
 * follow through row, or through formatRows and then writeRows, and endWith closes what begin
 * opened. begin also stores the columns and their kinds, which the row methods look up by
 * position. In the binary form the rows share one base64 stream, so they have to reach writeRows
 * in table order, and before the end.
 */
#include "tableout/votable_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tableout/table_text.h"

namespace vesk {

namespace {

// The IDs of the COOSYS elements that the positions refer to.
constexpr std::string_view frameId = "icrs";
constexpr std::string_view galacticId = "galactic";

// The smallest 64-bit integer: no id, count or index comes near it.
constexpr std::string_view integerNull = "-9223372036854775808";

// Whether xmlEscaped gives text as it is: printable ASCII without & < > "
// or '.
bool isPlainXml(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
      return false;
    }
  }
  return true;
}

// An empty value leaves the whole attribute out, so callers can pass optional units and UCDs
// without a test.
void appendAttribute(std::string& out, const char* name, std::string_view value) {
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
  // Written directly because appendAttribute would drop an empty value, and an INFO element must
  // have its value attribute.
  out += " value=\"" + xmlEscaped(entry.value) + '"';
  appendAttribute(out, "ucd", entry.ucd);
  out += '>' + xmlEscaped(entry.comment) + "</INFO>\n";
}

void appendDescription(std::string& out, std::string_view description) {
  if (description.empty()) return;
  out += "    <DESCRIPTION>" + xmlEscaped(description) + "</DESCRIPTION>\n";
}

// BINARY2's values: big-endian numbers, a text as its length (4 bytes) and
// its bytes; a null cell's flag set in the bits before the row's values,
// the first column's in the first byte's highest bit.
void putBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

// The cast keeps the two's complement bits, so -1 becomes eight FF bytes.
void putInteger(std::string& out, long long value) {
  putBigEndian(out, static_cast<std::uint64_t>(value), 8);
}

// Copies the bit pattern instead of converting the number: 1.0 gives 3F F0 and six zero bytes.
void putReal(std::string& out, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  putBigEndian(out, bits, 8);
}

// The length counts bytes, not characters, so it has to be taken from the text in its final
// encoding.
void putText(std::string& out, std::string_view text) {
  putBigEndian(out, text.size(), 4);
  out += text;
}

// row must already begin with its flag bytes. Column 9 sets 0x40 in byte 1, since 9 / 8 is 1 and
// 0x80 >> 1 is 0x40.
void markNull(std::string& row, std::size_t column) {
  row[column / 8] = static_cast<char>(row[column / 8] | (0x80 >> (column % 8)));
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
  // The frames that the positions refer to, before the TABLE.
  const auto framed = [&](ColumnFrame frame) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (table.info(c).frame == frame) return true;
    }
    return false;
  };
  if (framed(ColumnFrame::icrs)) {
    head += "  <COOSYS ID=\"" + std::string(frameId) + "\" system=\"" + std::string(positionFrame) +
            "\" equinox=\"" + std::string(positionEquinox) + "\"/>\n";
  }
  if (framed(ColumnFrame::galactic)) {
    head += "  <COOSYS ID=\"" + std::string(galacticId) + "\" system=\"galactic\"/>\n";
  }
  head += "  <TABLE>\n";
  // A table's INFO elements come before its PARAM and FIELD elements.
  for (const MetaEntry& entry : table.meta) {
    if (entry.kind == MetaKind::text) appendInfo(head, "   ", entry);
  }
  for (const MetaEntry& entry : table.meta) {
    if (entry.kind == MetaKind::text) continue;
    head += "   <PARAM";
    appendAttribute(head, "name", entry.name);
    head += entry.kind == MetaKind::real ? " datatype=\"double\"" : " datatype=\"long\"";
    appendAttribute(head, "unit", entry.unit);
    appendAttribute(head, "ucd", entry.ucd);
    // Like the value of an INFO, this one is required and so is written even when empty.
    head += " value=\"" + xmlEscaped(entry.value) + '"';
    if (entry.comment.empty()) {
      head += "/>\n";
    } else {
      head += ">\n";
      appendDescription(head, entry.comment);
      head += "   </PARAM>\n";
    }
  }
  // kinds_ runs parallel to columns_; both are replaced here, so a new table does not keep the
  // kinds of the last one.
  kinds_.clear();
  columns_ = table.columns;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const ColumnInfo& info = table.info(c);
    // ucds may be shorter than the columns or hold empty entries; those columns keep their own
    // UCD.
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
      case CellKind::boolean:
        head += " datatype=\"boolean\"";
        break;
    }
    if (info.width > 0) head += " width=\"" + std::to_string(info.width) + '"';
    // Negative decimals mean no fixed number of them, so no precision is given.
    if (info.kind == CellKind::real && info.decimals >= 0) {
      head += " precision=\"" + std::to_string(info.decimals) + '"';
    }
    appendAttribute(head, "unit", info.unit);
    appendAttribute(head, "ucd", otherUcd ? std::string_view(table.ucds[c]) : info.ucd);
    if (info.frame == ColumnFrame::icrs) appendAttribute(head, "ref", frameId);
    if (info.frame == ColumnFrame::galactic) appendAttribute(head, "ref", galacticId);
    head += ">\n";
    appendDescription(head, info.description);
    // Declares the value that the row methods write for a missing integer; both sides use
    // integerNull or the same number in binary.
    if (info.kind == CellKind::integer) {
      head += "    <VALUES null=\"" + std::string(integerNull) + "\"/>\n";
    }
    head += "   </FIELD>\n";
  }
  head += binary2_ ? "   <DATA>\n    <BINARY2>\n     <STREAM encoding=\"base64\">\n"
                   : "   <DATA>\n    <TABLEDATA>\n";
  sink_.write(head);
}

void VotableTable::row(const std::vector<Cell>& cells) {
  if (binary2_) {
    // One bit a column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2. The values are
    // appended behind them.
    std::string bytes((columns_.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& cell = cells[i];
      const char* const first = cell.text.data();
      const char* const last = first + cell.text.size();
      switch (kinds_[i]) {
        case CellKind::integer: {
          long long value = std::numeric_limits<long long>::min();
          // The text is preferred because it can hold digits that a double would lose. If
          // from_chars stops early, cell.number replaces what was read: "12.5" stops at the point,
          // and "+5" at its first character, as from_chars takes no plus sign.
          if (!cell.missing && std::from_chars(first, last, value).ptr != last) {
            value = static_cast<long long>(cell.number);
          }
          putInteger(bytes, value);
          break;
        }
        case CellKind::real: {
          double value = std::numeric_limits<double>::quiet_NaN();
          // A missing cell keeps the NaN; the number stands in for a text that is not read to its
          // end, as for integers.
          if (!cell.missing && std::from_chars(first, last, value).ptr != last) value = cell.number;
          putReal(bytes, value);
          break;
        }
        case CellKind::text:
          // The text is repaired before putText measures it, so the length matches the bytes that
          // follow.
          putText(bytes, cell.missing ? std::string() : validUtf8(cell.text));
          break;
        case CellKind::boolean:
          bytes += cell.missing ? '?' : cell.number != 0 ? 'T' : 'F';
          break;
      }
      // The placeholder value is written as well as the flag, because a reader finds the next
      // column by the size of this one.
      if (cell.missing) markNull(bytes, i);
    }
    // Goes the same way as the batches, so that single rows and batches continue one base64
    // stream.
    writeRows(bytes, 1);
    return;
  }
  line_ = "     <TR>";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    if (cell.missing) {
      // An integer needs the declared null value in its cell; the other kinds show a missing value
      // by an empty element.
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
    if (kinds_[i] == CellKind::boolean) {
      line_ += cell.number != 0 ? 'T' : 'F';
    } else {
      line_ += kinds_[i] == CellKind::text ? xmlEscaped(cell.text) : cell.text;
    }
    line_ += "</TD>";
  }
  line_ += "</TR>\n";
  sink_.write(line_);
}

void VotableTable::formatRows(const StarBatch& batch, std::string& out) const {
  if (binary2_) {
    formatBinaryRows(batch, out);
    return;
  }
  const auto put = [](char*& at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  // A row is built in place: a text escaped for XML is at most six times
  // as long.
  const std::size_t rowBound =
      32 + columns_.size() * (6 * longestStarCell + integerNull.size() + 16);
  char* const block = rowRoom(batch.size() * rowBound);
  char* at = block;
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    put(at, "     <TR>");
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // The value is written 4 bytes ahead, where it will stand once "<TD>" is filled in before
      // it, so a plain cell is never copied. at itself has not moved, so a missing cell simply
      // overwrites the spot.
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
        continue;
      }
      const std::string_view value(cell, static_cast<std::size_t>(end - cell));
      if (kinds_[i] == CellKind::text && !isPlainXml(value)) {
        // The escaped text has to be a string of its own: value still points into the block, at
        // the very bytes that the next writes replace.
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
  }
  out.append(block, static_cast<std::size_t>(at - block));
}

void VotableTable::formatBinaryRows(const StarBatch& batch, std::string& out) const {
  const std::size_t flagBytes = (columns_.size() + 7) / 8;
  // An estimate that avoids most regrowth: a number takes 8 bytes, a text 4 and its length. Longer
  // texts still fit, as the string grows.
  out.reserve(out.size() + batch.size() * (flagBytes + columns_.size() * 9));
  char text[longestStarCell];
  for (std::size_t r = 0; r < batch.size(); ++r) {
    const StarCellSource star = cellSourceOf(batch, r);
    // Kept as an index, not a pointer, because the appends below can move the string's storage. It
    // also skips the rows that out already holds.
    const std::size_t flags = out.size();
    out.append(flagBytes, '\0');
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      switch (kinds_[i]) {
        case CellKind::integer:
          // The id is the only integer a star gives here, and it is never marked as missing.
          putInteger(out, star.id);
          break;
        case CellKind::real: {
          const double value = starCellNumber(columns_[i], star);
          putReal(out, value);
          // NaN is how a missing number shows, so the value just written doubles as the
          // placeholder. The bit is the one markNull would set, offset to this row.
          if (std::isnan(value)) out[flags + i / 8] |= static_cast<char>(0x80 >> (i % 8));
          break;
        }
        case CellKind::text: {
          // A star's texts are printable ASCII.
          const char* end = writeStarCell(columns_[i], star, text);
          putText(out, std::string_view(text,
                                        end == nullptr ? 0 : static_cast<std::size_t>(end - text)));
          if (end == nullptr) out[flags + i / 8] |= static_cast<char>(0x80 >> (i % 8));
          break;
        }
        case CellKind::boolean:  // no star's column is one
          out += '?';
          out[flags + i / 8] |= static_cast<char>(0x80 >> (i % 8));
          break;
      }
    }
  }
}

// In binary form formatted is raw row bytes and becomes base64 only here, so batches can be
// formatted apart but must be written in order.
void VotableTable::writeRows(std::string_view formatted, std::size_t) {
  if (!binary2_) {
    sink_.write(formatted);
    return;
  }
  text_.clear();
  base64_.add(formatted, text_);
  sink_.write(text_);
}

void VotableTable::end() {
  endWith({});
}

// Call this or end once, after the last row: each writes all the closing tags.
void VotableTable::endWith(const std::vector<MetaEntry>& trailer) {
  std::string tail;
  if (binary2_) {
    // Must come before the closing tag, since it puts the end of the base64 text into tail.
    base64_.finish(tail);
    tail +=
        "     </STREAM>\n"
        "    </BINARY2>\n";
  } else {
    tail += "    </TABLEDATA>\n";
  }
  tail +=
      "   </DATA>\n"
      "  </TABLE>\n";
  for (const MetaEntry& entry : trailer) appendInfo(tail, "  ", entry);
  tail +=
      " </RESOURCE>\n"
      "</VOTABLE>\n";
  sink_.write(tail);
}

}  // namespace vesk
