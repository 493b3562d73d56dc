/*
 * Splits delimited text into records and turns each record into a star with its zone.
 * CsvScanner::next passes over a byte order mark and comment lines, then lets scan split one
 * record; when the text at hand stops too early and more may follow, it goes back to where it
 * began so the caller can try again with more. Fields are views into the scanned text, so a record
 * is usable only as long as that text. Column choices are resolved to zero-based indexes against
 * the header, starColumns adds the labels for messages, and convertRow uses both to read the four
 * values. A row yields either a star or an error, and the counts change only for a star.
 */
#include "csv_star.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "decimal_text.h"

namespace vesk {

namespace {

// A carriage return counts as a blank, so lines ending in CR LF lose it when a field is trimmed.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Larger than any scaled value of interest, small enough for roundScaled.
constexpr std::int64_t farAway = 100000000000000000;
// Added to a scaled declination, this makes the south pole 0 and the equator 90 degrees' worth of
// units, so valid positions are never negative.
constexpr std::int32_t equatorSpd = 90 * unitsPerDegree;
constexpr std::int64_t faintestTenths = 989;
constexpr std::int64_t brightestTenths = 1;

// The text of the field at index, nothing past the record's end; a quoted
// field with a doubled quote is undoubled into scratch.
std::optional<std::string_view> fieldAt(const CsvRecord& record, std::size_t index,
                                        std::string& scratch) {
  // Records may have fewer fields than the chosen column asks for; the caller gets no value and
  // words the error itself.
  if (index >= record.allFields.size()) return std::nullopt;
  const CsvField& field = record.allFields[index];
  if (!field.quoted || field.text.find('"') == std::string_view::npos) return field.text;
  // From here on the returned view points into scratch, so the caller must keep scratch alive and
  // unchanged while it uses the text.
  scratch = fieldText(field);
  return scratch;
}

// Either number is set and error is empty, or number is missing and error says why.
struct FieldValue {
  std::optional<DecimalText> number;
  std::string error;
};

// A position: a number, never missing.
FieldValue readPosition(std::string_view text, const std::string& label) {
  constexpr std::string_view onlyMagnitudes = " (only a magnitude may be missing)";
  if (text.empty()) return {std::nullopt, label + " is empty" + std::string(onlyMagnitudes)};
  std::optional<DecimalText> number = parseDecimal(text);
  if (!number) {
    return {std::nullopt, label + ": " + shownText(text) + " is not a number" +
                              (isMissingValue(text) ? std::string(onlyMagnitudes) : "")};
  }
  return {std::move(number), {}};
}

// A magnitude in tenths: 0 when the field holds no value (missing), else
// rounded from the text and held in 1 to 989, since 0 marks a missing
// magnitude and 990 and above mean something else to the listing.
std::optional<std::int32_t> magnitudeTenths(std::string_view text, const std::string& label,
                                            RowResult& result, std::int64_t& missing,
                                            std::int64_t& clamped) {
  if (isMissingValue(text)) {
    ++missing;
    return 0;
  }
  const std::optional<DecimalText> number = parseDecimal(text);
  if (!number) {
    result.error = label + ": " + shownText(text) + " is not a number";
    return std::nullopt;
  }
  const std::int64_t tenths = roundScaled(*number, 1, 1, farAway).value;
  // A value such as 0.04 rounds to 0 tenths, which would read as missing, so it is held at 1 and
  // counted as clamped.
  const std::int64_t held = std::clamp(tenths, brightestTenths, faintestTenths);
  if (held != tenths) {
    ++clamped;
    // Both magnitudes of a row can be clamped, and their notes share this one string.
    if (!result.clamped.empty()) result.clamped += "; ";
    result.clamped +=
        label + ": " + shownText(text) + " held at " + (held == brightestTenths ? "0.1" : "98.9");
  }
  return static_cast<std::int32_t>(held);
}

}  // namespace

std::string shownText(std::string_view text) {
  constexpr std::size_t longest = 40;
  std::string quoted(1, '\'');
  quoted.append(text.substr(0, longest));
  quoted.append(text.size() <= longest ? "'" : "...'");
  return quoted;
}

bool CsvScanner::endsField(char c) const {
  if (c == '\n') return true;
  if (dialect_.delimiter == ' ') return isBlank(c);
  return c == dialect_.delimiter;
}

// Moves to where a record may start. False means that the decision needs text not at hand yet; the
// position may have moved by then, and next puts it back.
bool CsvScanner::skipNonRecords() {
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
    // Blanks alone at the end of the text may turn out to be the indent of a comment, so more text
    // is asked for. With nothing left at all, the answer is true and next deals with the end.
    if (at >= text_.size()) return textEnds_ || at == pos_;
    if (text_[at] != dialect_.comment) return true;
    const std::size_t end = text_.find('\n', at);
    if (end == std::string_view::npos) {
      if (!textEnds_) return false;
      pos_ = text_.size();
      return true;
    }
    pos_ = end + 1;
    // Comment lines count too, so the line numbers in records match the input.
    ++line_;
  }
}

bool CsvScanner::next(CsvRecord& record) {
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
  if (!skipNonRecords()) return again();
  if (pos_ >= text_.size()) return textEnds_ ? false : again();
  // A last record without a line end is accepted once no more text can come. That includes a
  // quoted field never closed, which is handed out with its error set.
  if (!scan(record) && !textEnds_) return again();
  return true;
}

bool CsvScanner::scan(CsvRecord& record) {
  // The vector is moved out, emptied and put back after the reset, so that its memory is reused
  // from record to record.
  std::vector<CsvField> allFields = std::move(record.allFields);
  allFields.clear();
  record = CsvRecord{};
  record.allFields = std::move(allFields);
  // Set before scanning, as line breaks inside quotes advance line_; a record is known by the line
  // it starts on.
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
        // Returning false makes next try again when more text may follow, so the error only
        // reaches the caller at the real end of the input.
        if (pos_ >= text_.size()) {
          record.error = "a quoted field has no closing quote";
          return false;
        }
        const char c = text_[pos_];
        if (c == '"') {
          // A doubled quote stays doubled in the field and is passed over as a pair. If the quote
          // is the last character at hand, it is taken as the closing one; scan then ends without
          // a line end, and next repeats the record with more text if there may be any.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            pos_ += 2;
            continue;
          }
          break;
        }
        if (c == '\n') ++line_;
        ++pos_;
      }
      value = text_.substr(start, pos_ - start);
      ++pos_;  // the closing quote
      // With blanks as the delimiter this must be tested before the blanks are passed over, as the
      // next field would otherwise look like text stuck to the quote. With another delimiter,
      // blanks may stand between the quote and the delimiter, so the test comes after them.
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
      // Takes the whole run as one delimiter. Blanks before the line end are used up here too, so
      // they do not open an empty last field.
      if (runs) {
        while (pos_ < text_.size() && around(text_[pos_])) ++pos_;
      }
    }
    if (field < 4) record.fields[static_cast<std::size_t>(field)] = value;
    if (dialect_.allFields) {
      record.allFields.push_back({value, quoted});
      // With all fields kept, the count is exact; otherwise it stops at 5, which means no more
      // than that there were over four.
      ++field;
    } else if (field < 5) {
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
  // With a delimiter other than blanks, one right before the line end opens a further, empty
  // field: "1,2," has 3.
  record.fieldCount = field;
  // A line holding only a pair of quotes has one empty field but is not blank.
  record.blank = field == 1 && !anyQuoted && record.fields[0].empty();
  return ended;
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
    // An exact match wins at once, even after a match that differs in case. Without one, the name
    // must match a single column: for "ra", a header with both "RA" and "Ra" gives nothing, as the
    // choice would be arbitrary.
    if (names[i] == name) return i;
    if (sameButCase(names[i], name)) {
      found = i;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  return found;
}

// Blanks are not trimmed here. Scanning has done so for unquoted fields, but a quoted field
// holding one blank is not missing.
bool isMissingValue(std::string_view text) {
  if (text.empty()) return true;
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

std::optional<std::size_t> headerEvidence(const CsvRecord& record,
                                          const std::vector<std::size_t>& columns) {
  std::string scratch;
  for (const std::size_t column : columns) {
    const std::optional<std::string_view> text = fieldAt(record, column, scratch);
    // A header is recognised by a text that is neither missing nor a number in a column where
    // numbers belong. Empty and nan fields prove nothing, since data rows have them too.
    if (text && !isMissingValue(*text) && !parseDecimal(*text)) return column;
  }
  return std::nullopt;
}

// Digits alone mean a column counted from 1, so "3" leads to index 2, while "3a" is a name. Zero
// and numbers too large for size_t are refused; a number of 0 in the result marks a name.
std::optional<CsvColumn> columnOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || number == 0) return std::nullopt;
    return CsvColumn{number, {}};
  }
  return CsvColumn{0, std::string(text)};
}

std::optional<std::size_t> columnIndex(const CsvColumn& column,
                                       const std::vector<std::string>& names) {
  // The number is not compared with the header's width; a column past the end shows up when a row
  // is read.
  if (column.number > 0) return column.number - 1;
  return headerColumn(names, column.name);
}

std::string columnText(const CsvColumn& column) {
  if (column.number > 0) return std::to_string(column.number);
  return shownText(column.name);
}

StarColumns starColumns(const std::array<std::size_t, 4>& index,
                        const std::vector<std::string>& names) {
  StarColumns columns;
  columns.index = index;
  columns.firstFour = index == std::array<std::size_t, 4>{0, 1, 2, 3};
  for (std::size_t role = 0; role < index.size(); ++role) {
    const std::size_t at = index[role];
    // The header may be shorter than the index or have an empty name there; the label then falls
    // back to the standard field name.
    std::string name =
        at < names.size() && !names[at].empty() ? names[at] : std::string(csvFieldNames[role]);
    constexpr std::size_t longest = 40;
    if (name.size() > longest) name = name.substr(0, longest) + "...";
    columns.label[role] = "field " + std::to_string(at + 1) + " (" + name + ")";
  }
  return columns;
}

RowResult convertRow(const CsvRecord& record, const StarColumns& columns, StarCounts& counts) {
  RowResult result;
  if (!record.error.empty()) {
    result.error = std::string(record.error);
    return result;
  }
  std::array<std::string_view, 4> texts;
  // One scratch string for each field, since the views in texts may point into them until the end
  // of the function.
  std::array<std::string, 4> scratch;
  for (std::size_t role = 0; role < texts.size(); ++role) {
    const std::optional<std::string_view> text =
        fieldAt(record, columns.index[role], scratch[role]);
    if (!text) {
      const std::string count = std::to_string(record.allFields.size()) +
                                (record.allFields.size() == 1 ? " field" : " fields");
      result.error =
          columns.firstFour
              ? "has " + count + "; the first four must be ra_deg, dec_deg, blue_mag and red_mag"
              : "has " + count + "; " + columns.label[role] + " is not there";
      return result;
    }
    texts[role] = *text;
  }

  const FieldValue raField = readPosition(texts[0], columns.label[0]);
  if (!raField.number) {
    result.error = raField.error;
    return result;
  }
  std::int64_t ra = roundScaled(*raField.number, 36, 4, farAway).value;
  // Tested after scaling, at 36 * 10^4 units a degree, so 10 degrees are 3600000. Exactly 360
  // degrees is let through and becomes 0 further down.
  if (ra < 0 || ra > fullCircle) {
    result.error = columns.label[0] + ": " + shownText(texts[0]) + " lies outside 0 to 360 degrees";
    return result;
  }

  const FieldValue decField = readPosition(texts[1], columns.label[1]);
  if (!decField.number) {
    result.error = decField.error;
    return result;
  }
  // For example, a declination of 1 gives 360000 + 32400000 = 32760000.
  const std::int64_t spd = roundScaled(*decField.number, 36, 4, farAway).value + equatorSpd;
  if (spd < 0 || spd > northPole) {
    result.error =
        columns.label[1] + ": " + shownText(texts[1]) + " lies outside -90 to 90 degrees";
    return result;
  }

  // Counting goes into a copy that is stored only when the whole row is good. Otherwise a row with
  // a missing blue and an unreadable red magnitude would still add to blueMissing.
  StarCounts local = counts;
  const std::optional<std::int32_t> blue =
      magnitudeTenths(texts[2], columns.label[2], result, local.blueMissing, local.blueClamped);
  if (!blue) return result;
  const std::optional<std::int32_t> red =
      magnitudeTenths(texts[3], columns.label[3], result, local.redMissing, local.redClamped);
  if (!red) {
    // Blue may have left a clamping note, which must not be reported for a row that gives no star.
    result.clamped.clear();
    return result;
  }

  if (ra == fullCircle) {
    ra = 0;
    ++local.raWrapped;
  }
  ++local.stars;
  counts = local;
  const auto spd32 = static_cast<std::int32_t>(spd);
  // Both magnitudes share one number, blue in the thousands: 5.5 and 5.0 become 55 * 1000 + 50 =
  // 55050, and a missing blue with red 6.0 gives 60. Red stays below 1000, so the two never mix.
  result.star = PlacedStar{{static_cast<std::int32_t>(ra), spd32, *blue * 1000 + *red},
                           zoneIndexOfSpd(spd32)};
  return result;
}

}  // namespace vesk
