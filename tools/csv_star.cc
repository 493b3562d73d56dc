#include "csv_star.h"

#include <algorithm>
#include <cctype>

#include "decimal_text.h"

namespace vesk {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Larger than any scaled value of interest, small enough for roundScaled.
constexpr std::int64_t farAway = 100000000000000000;
constexpr std::int32_t equatorSpd = 90 * unitsPerDegree;
constexpr std::int64_t faintestTenths = 989;
constexpr std::int64_t brightestTenths = 1;

std::string fieldLabel(int index) {
  return "field " + std::to_string(index + 1) + " (" +
         std::string(csvFieldNames[static_cast<std::size_t>(index)]) + ")";
}

// A field's text as a message shows it: in apostrophes, long ones shortened.
std::string shown(std::string_view text) {
  constexpr std::size_t longest = 40;
  std::string quoted(1, '\'');
  quoted.append(text.substr(0, longest));
  quoted.append(text.size() <= longest ? "'" : "...'");
  return quoted;
}

struct FieldValue {
  std::optional<DecimalText> number;
  std::string error;
};

FieldValue readNumberField(const CsvRecord& record, int index) {
  const std::string_view text = record.fields[static_cast<std::size_t>(index)];
  if (text.empty()) return {std::nullopt, fieldLabel(index) + " is empty"};
  std::optional<DecimalText> number = parseDecimal(text);
  if (!number) return {std::nullopt, fieldLabel(index) + ": " + shown(text) + " is not a number"};
  return {std::move(number), {}};
}

// A magnitude in tenths: 0 when the field is empty (missing), else rounded
// from the text and held in 1 to 989, since 0 marks a missing magnitude and
// 990 and above mean something else to the listing.
std::optional<std::int32_t> magnitudeTenths(const CsvRecord& record, int index, std::string& error,
                                            std::int64_t& missing, std::int64_t& clamped) {
  if (record.fields[static_cast<std::size_t>(index)].empty()) {
    ++missing;
    return 0;
  }
  const FieldValue field = readNumberField(record, index);
  if (!field.number) {
    error = field.error;
    return std::nullopt;
  }
  const std::int64_t tenths = roundScaled(*field.number, 1, 1, farAway).value;
  const std::int64_t held = std::clamp(tenths, brightestTenths, faintestTenths);
  if (held != tenths) ++clamped;
  return static_cast<std::int32_t>(held);
}

}  // namespace

bool CsvScanner::next(CsvRecord& record) {
  if (pos_ >= text_.size()) return false;
  const std::size_t start = pos_;
  const std::int64_t startLine = line_;
  if (!scan(record) && !textEnds_) {
    // What follows may still belong to this record.
    pos_ = start;
    line_ = startLine;
    return false;
  }
  return true;
}

bool CsvScanner::scan(CsvRecord& record) {
  std::vector<CsvField> allFields = std::move(record.allFields);
  allFields.clear();
  record = CsvRecord{};
  record.allFields = std::move(allFields);
  record.line = line_;
  const char delimiter = dialect_.delimiter;
  // Blanks around a field, never the delimiter.
  const auto around = [delimiter](char c) { return isBlank(c) && c != delimiter; };
  bool anyQuoted = false;
  bool ended = false;
  int field = 0;
  for (;;) {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t') &&
           text_[pos_] != delimiter) {
      ++pos_;
    }
    std::string_view value;
    bool quoted = false;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      quoted = true;
      anyQuoted = true;
      const std::size_t start = ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) {
          record.error = "a quoted field has no closing quote";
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
        if (c == '\n') ++line_;
        ++pos_;
      }
      value = text_.substr(start, pos_ - start);
      ++pos_;  // the closing quote
      while (pos_ < text_.size() && around(text_[pos_])) ++pos_;
      if (pos_ < text_.size() && text_[pos_] != delimiter && text_[pos_] != '\n') {
        record.error = "text follows a closing quote";
      }
    } else {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != delimiter && text_[pos_] != '\n') ++pos_;
      value = trimmed(text_.substr(start, pos_ - start));
    }
    if (field < 4) record.fields[static_cast<std::size_t>(field)] = value;
    if (dialect_.allFields) {
      record.allFields.push_back({value, quoted});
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
    ++pos_;  // the delimiter
  }
  record.fieldCount = field;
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
    if (names[i] == name) return i;
    if (sameButCase(names[i], name)) {
      found = i;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  return found;
}

bool looksLikeHeader(const CsvRecord& record) {
  const std::string_view first = record.fields[0];
  if (first.empty()) return false;
  const char c = first.front();
  return !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

RowResult convertRow(const CsvRecord& record, StarCounts& counts) {
  RowResult result;
  if (!record.error.empty()) {
    result.error = std::string(record.error);
    return result;
  }
  if (record.fieldCount < 4) {
    result.error = "has " + std::to_string(record.fieldCount) +
                   (record.fieldCount == 1 ? " field" : " fields") +
                   "; the first four must be ra_deg, dec_deg, blue_mag and red_mag";
    return result;
  }

  const FieldValue raField = readNumberField(record, 0);
  if (!raField.number) {
    result.error = raField.error;
    return result;
  }
  std::int64_t ra = roundScaled(*raField.number, 36, 4, farAway).value;
  if (ra < 0 || ra > fullCircle) {
    result.error =
        fieldLabel(0) + ": " + shown(record.fields[0]) + " lies outside 0 to 360 degrees";
    return result;
  }

  const FieldValue decField = readNumberField(record, 1);
  if (!decField.number) {
    result.error = decField.error;
    return result;
  }
  const std::int64_t spd = roundScaled(*decField.number, 36, 4, farAway).value + equatorSpd;
  if (spd < 0 || spd > northPole) {
    result.error =
        fieldLabel(1) + ": " + shown(record.fields[1]) + " lies outside -90 to 90 degrees";
    return result;
  }

  StarCounts local = counts;
  const std::optional<std::int32_t> blue =
      magnitudeTenths(record, 2, result.error, local.blueMissing, local.blueClamped);
  if (!blue) return result;
  const std::optional<std::int32_t> red =
      magnitudeTenths(record, 3, result.error, local.redMissing, local.redClamped);
  if (!red) return result;

  if (ra == fullCircle) {
    ra = 0;
    ++local.raWrapped;
  }
  ++local.stars;
  counts = local;
  const auto spd32 = static_cast<std::int32_t>(spd);
  result.star = PlacedStar{{static_cast<std::int32_t>(ra), spd32, *blue * 1000 + *red},
                           zoneIndexOfSpd(spd32)};
  return result;
}

}  // namespace vesk
