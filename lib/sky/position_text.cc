#include "sky/position_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "sky/hms.h"

namespace vesk {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isUnitMark(char c) {
  return c == 'd' || c == 'h' || c == 'm' || c == 's' || c == '\'' || c == '"';
}

// Unit words, as people write them after a number, and the mark each
// stands for.
struct UnitWord {
  std::string_view word;
  char mark;
};
constexpr UnitWord unitWords[] = {{"degrees", 'd'},     {"degree", 'd'},     {"deg", 'd'},
                                  {"arcminutes", '\''}, {"arcminute", '\''}, {"arcmin", '\''},
                                  {"amin", '\''},       {"arcseconds", '"'}, {"arcsecond", '"'},
                                  {"arcsec", '"'},      {"asec", '"'}};

// The text as the readers below take it, from the ways people paste
// positions and angles: the degree, minute and second signs (°, ′, ″) become
// d, ' and ", the minus sign (U+2212) '-', unit words (deg, arcmin, amin,
// arcsec, asec) their marks, letters lower case; blanks and tabs at either end
// go, several between two fields become one, and a blank between a number
// and its unit goes ("30 arcmin" is "30'"). Nothing else is changed, so
// whatever is left that the readers do not know is refused.
std::string normalized(std::string_view text) {
  // Digits, points, signs and colons alone are left as they are (most texts
  // of a long target list): the rest of the work is passed over.
  if (std::all_of(text.begin(), text.end(), [](char c) {
        return isDigit(c) || c == '.' || c == '+' || c == '-' || c == ':';
      })) {
    return std::string(text);
  }
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\xc2\xb0")) {
      out += 'd';
      at += 2;
      continue;
    }
    if (rest.starts_with("\xe2\x80\xb2")) {
      out += '\'';
      at += 3;
      continue;
    }
    if (rest.starts_with("\xe2\x80\xb3")) {
      out += '"';
      at += 3;
      continue;
    }
    if (rest.starts_with("\xe2\x88\x92")) {
      out += '-';
      at += 3;
      continue;
    }
    const char c = text[at];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (isBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
    ++at;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Unit words, where a word begins: after a digit, a point or a blank.
  std::string marked;
  for (std::size_t at = 0; at < out.size();) {
    bool replaced = false;
    const bool wordStart =
        at > 0 && (isDigit(out[at - 1]) || out[at - 1] == '.' || out[at - 1] == ' ');
    if (wordStart) {
      for (const UnitWord& unit : unitWords) {
        const std::size_t end = at + unit.word.size();
        if (out.compare(at, unit.word.size(), unit.word) == 0 &&
            (end == out.size() || !(out[end] >= 'a' && out[end] <= 'z'))) {
          marked += unit.mark;
          at = end;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) marked += out[at++];
  }
  // No blank between a number and its unit.
  std::string joined;
  for (std::size_t at = 0; at < marked.size(); ++at) {
    if (marked[at] == ' ' && at > 0 && isDigit(marked[at - 1]) && at + 1 < marked.size() &&
        isUnitMark(marked[at + 1])) {
      continue;
    }
    joined += marked[at];
  }
  std::size_t first = 0;
  while (first < joined.size() && joined[first] == ' ') ++first;
  return joined.substr(first);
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
  // ".5" is a number, "." and "18." are not.
  const bool leadingPoint =
      end == at && end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1]);
  if (end == at && !leadingPoint) return 0;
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
  const std::string plain = normalized(text);
  const std::optional<SplitText> split = splitText(plain, hourUnits, "hd");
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
  ra.plainNumber = single && split->fields[0].unit == 0;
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
  std::string plain = normalized(text);
  std::optional<SplitText> split = splitText(plain, degreeUnits, "d");
  if (!split && !plain.empty() && (plain.back() == 'n' || plain.back() == 's')) {
    // A hemisphere after the value: "38 47 01 N", "1.5S" (a text that reads
    // whole with its last letter, "38d47m01s", keeps it as seconds).
    const char sign = plain.back() == 'n' ? '+' : '-';
    plain.pop_back();
    if (!plain.empty() && plain.back() == ' ') plain.pop_back();
    split = splitText(plain, degreeUnits, "d");
    if (split && split->sign != 0) split.reset();  // a sign and a hemisphere: which one?
    if (split) split->sign = sign;
  }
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

Angle readAngle(std::string_view given) {
  Angle angle;
  const std::string plain = normalized(given);
  const std::string_view text = plain;
  const std::size_t length = numberAt(text, 0);
  double perDegree = 1.0;
  if (length == 0 || length + 1 < text.size()) {
    angle.problem = TextProblem::notUnderstood;
    return angle;
  }
  angle.unitGiven = length < text.size();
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

std::optional<std::pair<std::string, std::string>> splitCoordinates(std::string_view text) {
  const std::string plain = normalized(text);
  // The declination begins at a sign after a blank: "05:36:12.8 -01:12:07",
  // "84.05 +1.2", "12h30m -20d".
  for (std::size_t at = 1; at < plain.size(); ++at) {
    if ((plain[at] == '+' || plain[at] == '-') && plain[at - 1] == ' ') {
      return std::pair{plain.substr(0, at - 1), plain.substr(at)};
    }
  }
  std::vector<std::string> words;
  for (std::size_t at = 0; at < plain.size();) {
    const std::size_t blank = plain.find(' ', at);
    words.push_back(plain.substr(at, blank - at));
    at = blank == std::string::npos ? plain.size() : blank + 1;
  }
  const auto joined = [&words](std::size_t first, std::size_t end) {
    std::string part;
    for (std::size_t i = first; i < end; ++i) {
      if (i > first) part += ' ';
      part += words[i];
    }
    return part;
  };
  // Lettered: the declination begins at the word with its degrees
  // ("12h 30m 05s 20d 15m").
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].find('d') != std::string::npos && words[0].find('h') != std::string::npos) {
      return std::pair{joined(0, i), joined(i, words.size())};
    }
  }
  const bool allPlain = std::all_of(words.begin(), words.end(), [](const std::string& word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return isDigit(c) || c == '.'; });
  });
  if (words.size() == 2) return std::pair{words[0], words[1]};
  // Six numbers: three fields each.
  if (words.size() == 6 && allPlain) return std::pair{joined(0, 3), joined(3, 6)};
  return std::nullopt;
}

}  // namespace vesk
