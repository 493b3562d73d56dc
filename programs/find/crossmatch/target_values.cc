/*
 * Turns one cell of a target list, either text or a binary table's number, into degrees or a
 * worded problem. Text is trimmed, checked for emptiness and given to the position readers; a
 * plain number with an exponent is then tried separately, for radii before the angle reader.
 * Numbers from a table skip the parsing but meet the same limits and wording. Callers must look at
 * problem before degrees, which is 0 whenever a value was refused.
 */
#include "find/crossmatch/target_values.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "csv/csv_scan.h"
#include "sky/position_text.h"

namespace vesk {

namespace {

constexpr std::string_view raWanted =
    "is not a right ascension (write 279.2346 for degrees, 18:36:56.3 or 18h36m56.3s)";
constexpr std::string_view raRange =
    "is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below 60)";
constexpr std::string_view decWanted = "is not a declination (write -5.39, +38:47:01 or 38d47m01s)";
constexpr std::string_view decRange =
    "is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)";
constexpr std::string_view radiusWanted =
    "is not a radius (write 5 for arcseconds, or 30m, 0.5d or 45s)";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

TargetValue problem(std::string_view text, std::string_view what) {
  return TargetValue{0, false, shownText(text) + " " + std::string(what)};
}

// A number of a binary table as a message shows it: the shortest text that
// reads back as the same number.
std::string numberText(double value) {
  // The shortest form of a double takes at most 24 characters, so 32 always suffice and the error
  // code needs no check.
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// Sets both the flag and a problem: a caller that looks only at problem refuses the cell, while
// one with a default can test empty first.
TargetValue empty() {
  return TargetValue{0, true, "is empty"};
}

// A plain number written with an exponent, which the position syntax does
// not take: "1.5e-05", "-2E3".
std::optional<double> exponentNumber(std::string_view text) {
  if (text.find_first_of("eE") == std::string_view::npos) return std::nullopt;
  // std::from_chars takes no leading plus, so one is dropped. It stays before a minus, or "+-5e1"
  // would pass as -50.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::general);
  // The whole text must be used up: "1e2x" stops at the x and is refused, and "1e999" fails with a
  // range error.
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Half open, since 360 is the same direction as 0. NaN fails the comparisons and so counts as
// outside.
bool raInRange(double degrees) {
  return degrees >= 0.0 && degrees < 360.0;
}

bool decInRange(double degrees) {
  return degrees >= -90.0 && degrees <= 90.0;
}

TargetValue radiusOf(std::string_view text, const Angle& angle) {
  switch (angle.problem) {
    case TextProblem::none:
      return TargetValue{angle.degrees, false, {}};
    case TextProblem::notPositive:
      return problem(text, "is not above 0");
    case TextProblem::tooLarge:
      return problem(text, "is above 180 degrees");
    default:
      return problem(text, radiusWanted);
  }
}

}  // namespace

TargetValue targetRa(std::string_view text) {
  const std::string_view value = trimmed(text);
  if (value.empty()) return empty();
  // With true a plain number is read as degrees rather than hours.
  const RightAscension ra = readRightAscension(value, true);
  switch (ra.problem) {
    case TextProblem::none:
      return TargetValue{ra.degrees, false, {}};
    case TextProblem::outOfRange:
      return problem(value, raRange);
    // Any other problem means the syntax was not understood, which is also what "1.5e-05" gives,
    // so the exponent form gets its turn below.
    default:
      break;
  }
  if (const std::optional<double> number = exponentNumber(value)) {
    if (!raInRange(*number)) return problem(value, raRange);
    return TargetValue{*number, false, {}};
  }
  return problem(value, raWanted);
}

TargetValue targetDec(std::string_view text) {
  const std::string_view value = trimmed(text);
  if (value.empty()) return empty();
  const Declination dec = readDeclination(value);
  switch (dec.problem) {
    case TextProblem::none:
      return TargetValue{dec.degrees, false, {}};
    case TextProblem::outOfRange:
      return problem(value, decRange);
    default:
      break;
  }
  if (const std::optional<double> number = exponentNumber(value)) {
    if (!decInRange(*number)) return problem(value, decRange);
    return TargetValue{*number, false, {}};
  }
  return problem(value, decWanted);
}

TargetValue targetRadius(std::string_view text) {
  const std::string_view value = trimmed(text);
  if (value.empty()) return empty();
  const char last = value.back();
  // A final digit means no unit was written. "30m" or "0.5d" ends in its unit and goes to
  // readAngle() as it stands.
  if (last >= '0' && last <= '9') {
    if (const std::optional<double> number = exponentNumber(value)) {
      Angle angle;
      // Arcseconds to degrees: "7e5" becomes about 194.4, which is then marked too large.
      angle.degrees = *number / 3600.0;
      if (!(angle.degrees > 0.0)) angle.problem = TextProblem::notPositive;
      if (!(angle.degrees <= 180.0)) angle.problem = TextProblem::tooLarge;
      return radiusOf(value, angle);
    }
    // A plain number is in arcseconds: read as "5s" is.
    return radiusOf(value, readAngle(std::string(value) + "s"));
  }
  return radiusOf(value, readAngle(value));
}

TargetValue targetRa(double degrees) {
  // Must come before the range test, which NaN would fail and so be reported as out of range
  // instead of empty.
  if (std::isnan(degrees)) return empty();
  if (!raInRange(degrees)) return problem(numberText(degrees), raRange);
  return TargetValue{degrees, false, {}};
}

TargetValue targetDec(double degrees) {
  if (std::isnan(degrees)) return empty();
  if (!decInRange(degrees)) return problem(numberText(degrees), decRange);
  return TargetValue{degrees, false, {}};
}

TargetValue targetRadiusArcsec(double arcsec) {
  if (std::isnan(arcsec)) return empty();
  // The limits apply to degrees, but the messages show the arcseconds found in the table; 648000
  // is the largest value accepted.
  const double degrees = arcsec / 3600.0;
  if (!(degrees > 0.0)) return problem(numberText(arcsec), "is not above 0");
  if (!(degrees <= 180.0)) return problem(numberText(arcsec), "is above 180 degrees");
  return TargetValue{degrees, false, {}};
}

}  // namespace vesk
