#include "sky/position_text.h"

#include <array>
#include <cstddef>
#include <optional>

#include "sky/hms.h"

namespace vesk {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One field of a position: its number as written (digits, and a point with
// digits after it) and the unit letter that followed it, if any.
struct Field {
  std::string_view number;
  char unit = 0;
};

struct SplitText {
  char sign = 0;  // 0, '+' or '-'
  std::array<Field, 3> fields{};
  std::size_t fieldCount = 0;
  bool lettered = false;  // "18h36m56s" rather than "18:36:56" or a plain number
};

// Reads a number at text[at]: one or more digits, optionally a point and
// one or more digits. Gives its length, 0 when there is none.
std::size_t numberAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  if (end == at) return 0;
  if (end < text.size() && text[end] == '.') {
    std::size_t fraction = end + 1;
    while (fraction < text.size() && isDigit(text[fraction])) ++fraction;
    if (fraction == end + 1) return 0;  // "18." leaves the reader guessing
    end = fraction;
  }
  return end - at;
}

bool hasFraction(std::string_view number) {
  return number.find('.') != std::string_view::npos;
}

// The units a lettered text may use, field by field: each a set of letters.
using UnitLetters = std::array<std::string_view, 3>;
constexpr UnitLetters hourUnits{"h", "m", "s"};
constexpr UnitLetters degreeUnits{"d", "m'", "s\""};

// Splits text into a sign and up to three fields: "+12:30:45.5" (one
// separator, ':' or a blank, used throughout), "12h30m45.5s" (the units in
// order from the first, each field but the first may end without its
// letter only when it is the last one, one blank allowed after a letter),
// or a plain number "12.5", which may carry one letter of extraUnits
// ("279.2346d"). Only the last field may have a fraction. Gives nothing
// when the text is not of one of these forms.
std::optional<SplitText> splitText(std::string_view text, const UnitLetters& units,
                                   std::string_view extraUnits) {
  SplitText split;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) split.sign = text[at++];

  const auto readNumber = [&]() -> bool {
    const std::size_t length = numberAt(text, at);
    if (length == 0 || split.fieldCount == split.fields.size()) return false;
    split.fields[split.fieldCount++].number = text.substr(at, length);
    at += length;
    return true;
  };
  if (!readNumber()) return std::nullopt;

  if (at == text.size()) return split;
  const char next = text[at];
  if (next == ':' || next == ' ') {
    while (at < text.size()) {
      if (text[at] != next) return std::nullopt;
      ++at;
      if (!readNumber()) return std::nullopt;
    }
  } else {
    // A single number with a unit of its own ("279.2346d", "0.5h").
    if (extraUnits.find(next) != std::string_view::npos && at + 1 == text.size()) {
      split.fields[0].unit = next;
      return split;
    }
    split.lettered = true;
    for (std::size_t index = 0;; ++index) {
      if (at < text.size() && units[index].find(text[at]) != std::string_view::npos) {
        split.fields[index].unit = text[at++];
      } else if (index == 0 || at < text.size()) {
        return std::nullopt;  // the first field needs its letter, and a field
                              // without one must end the text
      }
      if (at == text.size()) break;
      if (text[at] == ' ') ++at;
      if (!readNumber()) return std::nullopt;
    }
  }
  for (std::size_t i = 0; i + 1 < split.fieldCount; ++i) {
    if (hasFraction(split.fields[i].number)) return std::nullopt;
  }
  return split;
}

// Minutes and seconds, whole part below 60.
bool fieldsBelowSixty(const SplitText& split) {
  for (std::size_t i = 1; i < split.fieldCount; ++i) {
    int whole = 0;
    for (const char c : split.fields[i].number) {
      if (c == '.') break;
      whole = whole * 10 + (c - '0');
      if (whole >= 60) return false;
    }
  }
  return true;
}

// The text in vesk's colon form: the sign, then the fields joined by ':'.
std::string colonForm(const SplitText& split) {
  std::string text;
  if (split.sign != 0) text += split.sign;
  for (std::size_t i = 0; i < split.fieldCount; ++i) {
    if (i > 0) text += ':';
    text += split.fields[i].number;
  }
  return text;
}

}  // namespace

RightAscension readRightAscension(std::string_view text, bool plainIsDegrees) {
  RightAscension ra;
  const std::optional<SplitText> split = splitText(trimmed(text), hourUnits, "hd");
  if (!split) {
    ra.problem = TextProblem::notUnderstood;
    return ra;
  }
  if (!fieldsBelowSixty(*split)) {
    ra.problem = TextProblem::outOfRange;
    return ra;
  }
  ra.veskText = colonForm(*split);
  const bool single = split->fieldCount == 1 && !split->lettered;
  const bool inDegrees =
      single && (split->fields[0].unit == 'd' || (split->fields[0].unit == 0 && plainIsDegrees));
  // A minus sign has no place in a right ascension, not even before 0.
  const bool negative = split->sign == '-';
  if (inDegrees) {
    ra.degrees = hms(ra.veskText);
    ra.hours = ra.degrees / 15.0;
    if (negative || !(ra.degrees >= 0.0 && ra.degrees < 360.0 && ra.hours < 24.0)) {
      ra.problem = TextProblem::outOfRange;
    }
  } else {
    ra.hours = hms(ra.veskText);
    ra.degrees = ra.hours * 15.0;
    if (negative || !(ra.hours >= 0.0 && ra.hours < 24.0)) ra.problem = TextProblem::outOfRange;
  }
  return ra;
}

Declination readDeclination(std::string_view text) {
  Declination dec;
  const std::optional<SplitText> split = splitText(trimmed(text), degreeUnits, "d");
  if (!split) {
    dec.problem = TextProblem::notUnderstood;
    return dec;
  }
  dec.veskText = colonForm(*split);
  dec.degrees = hms(dec.veskText);
  if (!fieldsBelowSixty(*split) || !(dec.degrees >= -90.0 && dec.degrees <= 90.0)) {
    dec.problem = TextProblem::outOfRange;
  }
  return dec;
}

Angle readAngle(std::string_view text) {
  Angle angle;
  text = trimmed(text);
  const std::size_t length = numberAt(text, 0);
  double perDegree = 1.0;
  if (length == 0 || length + 1 < text.size()) {
    angle.problem = TextProblem::notUnderstood;
    return angle;
  }
  if (length < text.size()) {
    switch (text[length]) {
      case 'd':
        break;
      case 'm':
      case '\'':
        perDegree = 60.0;
        break;
      case 's':
      case '"':
        perDegree = 3600.0;
        break;
      default:
        angle.problem = TextProblem::notUnderstood;
        return angle;
    }
  }
  // hms reads a plain number as vesk reads a half-size, digit by digit.
  const double value = hms(text.substr(0, length));
  angle.degrees = perDegree == 1.0 ? value : value / perDegree;
  if (!(angle.degrees > 0.0)) {
    angle.problem = TextProblem::notPositive;
  } else if (!(angle.degrees <= 180.0)) {
    angle.problem = TextProblem::tooLarge;
  }
  return angle;
}

}  // namespace vesk
