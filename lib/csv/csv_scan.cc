/*
 * Cuts CSV text into records of string views, and reads header lines and column names from them.
 * next() first passes over the byte-order mark and comment lines, then scan() takes one record,
 * moving pos_ and line_ together. When the text stops short and the input goes on, next() puts
 * both back to where the call began, so that the caller can try again with more text. Field texts
 * point into the scanned text, with doubled quotes left double until fieldText or fieldAt is asked
 * for the value.
 */
#include "csv/csv_scan.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "text/decimal_text.h"

namespace vesk {

namespace {

// The carriage return counts as a blank, so a line ending in \r\n leaves none in its last field.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string escapedText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      constexpr std::string_view hex = "0123456789ABCDEF";
      shown += "\\x";
      // High half first: byte 0x1B gives '1', then 'B'.
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    }
  }
  return shown;
}

std::string shownText(std::string_view text) {
  constexpr std::size_t longest = 40;
  std::size_t kept = std::min(text.size(), longest);
  // Not inside a UTF-8 character: back to the start of the one cut.
  if (kept < text.size()) {
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string quoted(1, '\'');
  // Cut before escaping, so no escape is split; the shown text may then be longer than 40
  // characters.
  quoted.append(escapedText(text.substr(0, kept)));
  quoted.append(kept == text.size() ? "'" : "...'");
  return quoted;
}

bool CsvScanner::endsField(char c) const {
  if (c == '\n') return true;
  // Tabs and carriage returns end a field here as well as spaces.
  if (dialect_.delimiter == ' ') return isBlank(c);
  return c == dialect_.delimiter;
}

bool CsvScanner::skipNonRecords() {
  // The line tells the input's start from a later piece, which begins at pos_ 0 too.
  if (pos_ == 0 && line_ == 1) {
    const std::string_view start = text_.substr(0, byteOrderMark.size());
    if (start == byteOrderMark) {
      pos_ = byteOrderMark.size();
    } else if (!textEnds_ && byteOrderMark.starts_with(start)) {
      return false;  // the mark may go on in what follows
    }
  }
  if (dialect_.comment == '\0') return true;
  for (;;) {
    std::size_t at = pos_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
    // Blanks alone may be the start of a comment line, so wait for more; with nothing at all left,
    // next() decides.
    if (at >= text_.size()) return textEnds_ || at == pos_;
    if (text_[at] != dialect_.comment) return true;
    if (dialect_.keepComments) return true;
    const std::size_t end = text_.find('\n', at);
    if (end == std::string_view::npos) {
      if (!textEnds_) return false;
      pos_ = text_.size();
      return true;
    }
    pos_ = end + 1;
    ++line_;
  }
}

bool CsvScanner::next(CsvRecord& record) {
  // Taken before comments are skipped, so a retry also scans again the comments ahead of an
  // unfinished record.
  const std::size_t start = pos_;
  const std::int64_t startLine = line_;
  // What stops short of a record's line end is taken again with what
  // follows, so that consumed() is 0 until a first record has been taken:
  // only the input's start is scanned from line 1.
  const auto again = [&] {
    pos_ = start;
    line_ = startLine;
    return false;
  };
  // Cleared here and not in again(), so that inQuotedField() can still tell why this call gave
  // false.
  inQuote_ = false;
  if (!skipNonRecords()) return again();
  if (pos_ >= text_.size()) return textEnds_ ? false : again();
  if (dialect_.keepComments && dialect_.comment != '\0') {
    std::size_t at = pos_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
    if (at < text_.size() && text_[at] == dialect_.comment) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) {
        if (!textEnds_) return again();
        end = text_.size();
      }
      // Moved out and back in, so the vector's storage outlives the reset of the record.
      std::vector<CsvField> allFields = std::move(record.allFields);
      allFields.clear();
      record = CsvRecord{};
      record.allFields = std::move(allFields);
      record.line = line_;
      record.comment = true;
      std::string_view line = text_.substr(pos_, end - pos_);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      record.fields[0] = line;
      record.fieldCount = 1;
      pos_ = end < text_.size() ? end + 1 : end;
      ++line_;
      return true;
    }
  }
  // At the end of the input a last record without a line end still counts, as does one with an
  // unclosed quote, whose error is set.
  if (!scan(record) && !textEnds_) return again();
  return true;
}

bool CsvScanner::scan(CsvRecord& record) {
  std::vector<CsvField> allFields = std::move(record.allFields);
  allFields.clear();
  record = CsvRecord{};
  record.allFields = std::move(allFields);
  record.line = line_;
  const char delimiter = dialect_.delimiter;
  const bool runs = delimiter == ' ';
  // Blanks around a field, never the delimiter; with runs of blanks as the
  // delimiter, every blank.
  const auto around = [delimiter, runs](char c) { return isBlank(c) && (runs || c != delimiter); };
  bool anyQuoted = false;
  bool ended = false;
  int field = 0;
  for (;;) {
    while (pos_ < text_.size() && around(text_[pos_]) && (runs || text_[pos_] != '\r')) ++pos_;
    std::string_view value;
    bool quoted = false;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      quoted = true;
      anyQuoted = true;
      const std::size_t start = ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) {
          // The return below leaves fieldCount at 0 and pos_ at the end of the text.
          record.error = "a quoted field has no closing quote";
          record.unclosedQuote = true;
          inQuote_ = true;
          return false;
        }
        const char c = text_[pos_];
        if (c == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            pos_ += 2;
            continue;
          }
          break;
        }
        // line_ moves on inside the field, while record.line keeps the line where the record
        // began.
        if (c == '\n') ++line_;
        ++pos_;
      }
      value = text_.substr(start, pos_ - start);
      ++pos_;  // the closing quote
      // With runs of blanks this test comes before blanks are passed over: "a" b is two fields,
      // "a"b an error. With another delimiter it comes after, so that blanks may stand between the
      // closing quote and the delimiter.
      if (runs && pos_ < text_.size() && !endsField(text_[pos_])) {
        record.error = "text follows a closing quote";
      }
      while (pos_ < text_.size() && around(text_[pos_])) ++pos_;
      if (!runs && pos_ < text_.size() && !endsField(text_[pos_])) {
        record.error = "text follows a closing quote";
      }
    } else {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && !endsField(text_[pos_])) ++pos_;
      value = trimmed(text_.substr(start, pos_ - start));
      if (runs) {
        while (pos_ < text_.size() && around(text_[pos_])) ++pos_;
      }
    }
    if (field < 4) record.fields[static_cast<std::size_t>(field)] = value;
    if (dialect_.allFields) {
      record.allFields.push_back({value, quoted});
      ++field;
    } else if (field < 5) {
      // Stops at 5: a,b,c,d,e,f gives 5, just as a,b,c,d,e does.
      ++field;
    }
    if (!record.error.empty()) {
      // Pass over the rest of the line so that the next record starts clean.
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }
    if (pos_ >= text_.size()) break;
    if (text_[pos_] == '\n') {
      ++pos_;
      ++line_;
      ended = true;
      break;
    }
    // A run of blanks was passed over already; one delimiter character is
    // passed over here.
    if (!runs) ++pos_;
  }
  record.fieldCount = field;
  // A line holding only "" is one empty field, not a blank line, hence anyQuoted.
  record.blank = field == 1 && !anyQuoted && record.fields[0].empty();
  return ended;
}

// The view points into the scanned text or into scratch, so a later call with the same scratch may
// change it.
std::optional<std::string_view> fieldAt(const CsvRecord& record, std::size_t index,
                                        std::string& scratch) {
  if (index >= record.allFields.size()) return std::nullopt;
  const CsvField& field = record.allFields[index];
  if (!field.quoted || field.text.find('"') == std::string_view::npos) return field.text;
  scratch = fieldText(field);
  return scratch;
}

std::string fieldText(const CsvField& field) {
  if (!field.quoted) return std::string(field.text);
  std::string text;
  text.reserve(field.text.size());
  for (std::size_t i = 0; i < field.text.size(); ++i) {
    text += field.text[i];
    if (field.text[i] == '"') ++i;  // the second of a doubled quote
  }
  return text;
}

std::optional<std::size_t> headerColumn(const std::vector<std::string>& names,
                                        std::string_view name) {
  const auto sameButCase = [](std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  };
  std::optional<std::size_t> found;
  std::size_t matches = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // An exact match wins at once, even after names that differ in case. Among "RA" and "Ra", "Ra"
    // gives 1, while "ra" matches both and gives nothing.
    if (names[i] == name) return i;
    if (sameButCase(names[i], name)) {
      found = i;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  return found;
}

bool isMissingValue(std::string_view text) {
  if (text.empty() || text == "null" || text == "NULL" || text == "--") return true;
  if (text.size() != 3) return false;
  return std::tolower(static_cast<unsigned char>(text[0])) == 'n' &&
         std::tolower(static_cast<unsigned char>(text[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(text[2])) == 'n';
}

std::vector<std::string> headerNames(const CsvRecord& record) {
  std::vector<std::string> names;
  for (const CsvField& field : record.allFields) names.push_back(fieldText(field));
  return names;
}

// Columns are tried in the order given, and missing values are passed over, since a data row may
// hold them too.
std::optional<std::size_t> headerEvidence(const CsvRecord& record,
                                          const std::vector<std::size_t>& columns) {
  std::string scratch;
  for (const std::size_t column : columns) {
    const std::optional<std::string_view> text = fieldAt(record, column, scratch);
    if (text && !isMissingValue(*text) && !parseDecimal(*text)) return column;
  }
  return std::nullopt;
}

std::optional<CsvColumn> columnOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Digits too large for size_t give nothing here rather than becoming a name.
    if (error != std::errc{} || number == 0) return std::nullopt;
    return CsvColumn{number, {}};
  }
  return CsvColumn{0, std::string(text)};
}

std::optional<std::size_t> columnIndex(const CsvColumn& column,
                                       const std::vector<std::string>& names) {
  // The index may lie past the record's end; fieldAt gives nothing there.
  if (column.number > 0) return column.number - 1;
  return headerColumn(names, column.name);
}

std::string columnText(const CsvColumn& column) {
  if (column.number > 0) return std::to_string(column.number);
  return shownText(column.name);
}

}  // namespace vesk
