/*
 * Turns the text of a cell, or a number of a binary table, into degrees for a right ascension, a
 * declination or a radius, or into words that say what is wrong with it. For a position, the text
 * is trimmed, tried as a simple number, given to the position readers, and last tried as a number
 * with an exponent. A radius goes another way: whether it is a plain number is settled first,
 * because such a number means nothing without a unit. The overloads for binary numbers skip the
 * parsing and check only for NaN, infinity and range. Whenever problem is set, degrees stays at 0
 * and must not be used.
 */
#include "tablein/target_values.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "csv/csv_scan.h"
#include "sky/hms.h"
#include "sky/position_text.h"

namespace vesk {

namespace {

constexpr std::string_view raWanted =
    "is not a right ascension (write 279.2346 for degrees, 18:36:56.3 or 18h36m56.3s)";
constexpr std::string_view raHoursWanted =
    "is not a right ascension (write 18.6156 for hours, 279.2346d, 18:36:56.3 or 18h36m56.3s)";
constexpr std::string_view raRange =
    "is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below 60)";
constexpr std::string_view decWanted = "is not a declination (write -5.39, +38:47:01 or 38d47m01s)";
constexpr std::string_view decRange =
    "is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)";
constexpr std::string_view radiusWanted = "is not a radius (write 30m, 0.5d or 45s)";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

TargetValue problem(std::string_view text, std::string_view what) {
  TargetValue value;
  value.problem = shownText(text) + " " + std::string(what);
  return value;
}

TargetValue taken(double degrees, bool plain = false) {
  TargetValue value;
  value.degrees = degrees;
  value.plain = plain;
  return value;
}

// A number of a binary table as a message shows it: the shortest text that
// reads back as the same number.
std::string numberText(double value) {
  // The shortest form of a double takes at most 24 characters, as "-2.2250738585072014e-308" does,
  // so it fits.
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// A missing value carries a problem as well as the flag, so a caller that looks only at problem
// does not take its 0 degrees for a position.
TargetValue empty() {
  TargetValue value;
  value.empty = true;
  value.problem = "is empty";
  return value;
}

TargetValue infinite(double value) {
  TargetValue result;
  result.problem = std::string(value > 0 ? "'inf'" : "'-inf'") + " is infinite";
  return result;
}

// A plain number written with an exponent, which the position syntax does
// not take: "1.5e-05", "-2E3".
std::optional<double> exponentNumber(std::string_view text) {
  if (text.find_first_of("eE") == std::string_view::npos) return std::nullopt;
  // from_chars takes a minus but no plus, so "+1e2" is read as "1e2". "+-5e1" keeps its plus, so
  // that from_chars refuses it instead of reading -50.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::general);
  // The number must take up the whole text: "1e2x" stops before the x and "1e" before the e, so
  // neither counts. "1e999" fails as out of range for a double.
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Digits with at most a sign and a point: a number that carries no unit.
bool isPlainNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  bool digit = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // "", "+" and "." get this far without a digit and are no numbers; "18." and ".5" are.
  return digit;
}

// The upper end is left out, as 360 degrees would be 0 again; the poles of decInRange are both let
// in.
bool raInRange(double degrees) {
  return degrees >= 0.0 && degrees < 360.0;
}

// A number as the position readers write their colon form of it: a sign
// or none, then digits, a point with digits after it, or both. They take
// it as hms takes the text itself, which a long list is read the quicker
// for; any other text, or a value out of range, goes the whole way through
// them.
bool isColonNumber(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (at == text.size()) return digits > 0;
  if (text[at] != '.') return false;
  ++at;
  std::size_t fraction = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++fraction;
  // "18." fails here for want of a digit after the point, though isPlainNumber accepts it, and so
  // is left to the position readers.
  return at == text.size() && fraction > 0;
}

bool decInRange(double degrees) {
  return degrees >= -90.0 && degrees <= 90.0;
}

// The text shown is the cell as the table has it, not the one with a unit letter added that
// readAngle may have been given.
TargetValue radiusOf(std::string_view text, const Angle& angle, bool plain) {
  switch (angle.problem) {
    case TextProblem::none:
      return taken(angle.degrees, plain);
    case TextProblem::notPositive:
      return problem(text, "is not above 0");
    case TextProblem::tooLarge:
      return problem(text, "is above 180 degrees");
    default:
      return problem(text, radiusWanted);
  }
}

double radiusScale(RadiusUnit unit) {
  switch (unit) {
    case RadiusUnit::arcsec:
      return 1.0 / 3600;
    case RadiusUnit::arcmin:
      return 1.0 / 60;
    case RadiusUnit::degrees:
      break;
  }
  return 1.0;
}

std::string lowered(std::string_view text) {
  std::string low(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 are where char is signed.
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low;
}

}  // namespace

TargetValue missingValue(std::string_view token) {
  if (trimmed(token).empty()) return empty();
  // Starting from empty() keeps the flag set, so a token such as "NULL" differs from an empty cell
  // only in its wording.
  TargetValue value = empty();
  value.problem = shownText(trimmed(token)) + " is a missing value";
  return value;
}

TargetValue targetRa(std::string_view text, RaUnit plainUnit) {
  const std::string_view value = trimmed(text);
  if (value.empty()) return empty();
  const bool hours = plainUnit == RaUnit::hours;
  // A text with a minus is left to readRightAscension. "-0" would otherwise pass the test below,
  // since -0.0 >= 0.0 holds.
  if (isColonNumber(value) && value.front() != '-') {
    // As readRightAscension reads it, in the plain unit.
    const double read = hms(value);
    // In hours "18.6156" comes out as 279.234 degrees. A number that fails the test is not refused
    // here: "360" goes on to readRightAscension, which decides on it and on the kind of problem.
    if (hours ? read >= 0.0 && read < 24.0 : read >= 0.0 && read < 360.0 && read / 15.0 < 24.0) {
      return taken(hours ? read * 15.0 : read, true);
    }
  }
  const RightAscension ra = readRightAscension(value, !hours);
  switch (ra.problem) {
    case TextProblem::none:
      return taken(ra.degrees, isPlainNumber(value));
    case TextProblem::outOfRange:
      return problem(value, raRange);
    default:
      break;
  }
  // Reached only when the reader could not make out the text at all; one it found out of range has
  // already returned. In degrees "4e2" is 400 and out of range, while in hours "1.5e0" gives 22.5
  // degrees.
  if (const std::optional<double> number = exponentNumber(value)) {
    const double degrees = hours ? *number * 15 : *number;
    if (!raInRange(degrees)) return problem(value, raRange);
    return taken(degrees, true);
  }
  return problem(value, hours ? raHoursWanted : raWanted);
}

TargetValue targetDec(std::string_view text) {
  const std::string_view value = trimmed(text);
  if (value.empty()) return empty();
  if (isColonNumber(value)) {
    // As readDeclination reads it.
    const double degrees = hms(value);
    // Both poles are taken here, while "90.0000001" falls through so that readDeclination names
    // the problem.
    if (degrees >= -90.0 && degrees <= 90.0) return taken(degrees, true);
  }
  const Declination dec = readDeclination(value);
  switch (dec.problem) {
    case TextProblem::none:
      return taken(dec.degrees, isPlainNumber(value));
    case TextProblem::outOfRange:
      return problem(value, decRange);
    default:
      break;
  }
  if (const std::optional<double> number = exponentNumber(value)) {
    if (!decInRange(*number)) return problem(value, decRange);
    return taken(*number, true);
  }
  return problem(value, decWanted);
}

TargetValue targetRadius(std::string_view text, std::optional<RadiusUnit> plainUnit) {
  const std::string_view value = trimmed(text);
  if (value.empty()) return empty();
  const std::optional<double> number = exponentNumber(value);
  if (number || isPlainNumber(value)) {
    // The unit is asked for before sign or size is looked at, so "-5" without one is reported as
    // lacking a unit. The flag lets a caller tell this from a cell that is no radius at all.
    if (!plainUnit) {
      TargetValue result = problem(value, "is a radius without a unit");
      result.needsUnit = true;
      return result;
    }
    // A number with an exponent does not go through readAngle, so both limits are applied here:
    // "6.5e5" in arcseconds is about 180.56 degrees and too large.
    if (number) {
      Angle angle;
      angle.degrees = *number * radiusScale(*plainUnit);
      if (!(angle.degrees > 0.0)) angle.problem = TextProblem::notPositive;
      if (!(angle.degrees <= 180.0)) angle.problem = TextProblem::tooLarge;
      return radiusOf(value, angle, true);
    }
    // A plain number in its unit: read as "5s", "5m" or "5d" is.
    const char letter = *plainUnit == RadiusUnit::arcsec   ? 's'
                        : *plainUnit == RadiusUnit::arcmin ? 'm'
                                                           : 'd';
    return radiusOf(value, readAngle(std::string(value) + letter), true);
  }
  return radiusOf(value, readAngle(value), false);
}

TargetValue targetRa(double value, RaUnit unit) {
  if (std::isnan(value)) return empty();
  if (std::isinf(value)) return infinite(value);
  const double degrees = unit == RaUnit::hours ? value * 15 : value;
  // The range is checked in degrees but the message shows the table's own number: 24 in hours
  // becomes 360 degrees and is reported as '24'.
  if (!raInRange(degrees)) return problem(numberText(value), raRange);
  return taken(degrees, true);
}

TargetValue targetDec(double degrees) {
  if (std::isnan(degrees)) return empty();
  if (std::isinf(degrees)) return infinite(degrees);
  if (!decInRange(degrees)) return problem(numberText(degrees), decRange);
  return taken(degrees, true);
}

TargetValue targetRadius(double value, RadiusUnit unit) {
  if (std::isnan(value)) return empty();
  if (std::isinf(value)) return infinite(value);
  const double degrees = value * radiusScale(unit);
  // The limits hold after scaling: 648000 arcseconds are 180 degrees, the largest radius taken.
  if (!(degrees > 0.0)) return problem(numberText(value), "is not above 0");
  if (!(degrees <= 180.0)) return problem(numberText(value), "is above 180 degrees");
  return taken(degrees, true);
}

std::optional<RaUnit> raUnitNamed(std::string_view unit) {
  const std::string low = lowered(trimmed(unit));
  // Degrees are tried first, so a spelling added to both lists would be read as degrees.
  if (isDegreesUnit(low)) return RaUnit::degrees;
  if (low == "h" || low == "hour" || low == "hours" || low == "hourangle" || low == "hr" ||
      low == "h:m:s" || low == "\"h:m:s\"") {
    return RaUnit::hours;
  }
  return std::nullopt;
}

bool isDegreesUnit(std::string_view unit) {
  const std::string low = lowered(trimmed(unit));
  return low == "deg" || low == "degree" || low == "degrees" || low == "d" || low == "d:m:s" ||
         low == "\"d:m:s\"";
}

std::optional<RadiusUnit> radiusUnitNamed(std::string_view unit) {
  const std::string low = lowered(trimmed(unit));
  if (low == "arcsec" || low == "arcsecond" || low == "arcseconds" || low == "asec" ||
      low == "\"") {
    return RadiusUnit::arcsec;
  }
  if (low == "arcmin" || low == "arcminute" || low == "arcminutes" || low == "amin" || low == "'") {
    return RadiusUnit::arcmin;
  }
  // A shorter list than that of isDegreesUnit: "d:m:s" describes a sexagesimal position and is not
  // taken as the unit of a radius.
  if (low == "deg" || low == "degree" || low == "degrees" || low == "d") {
    return RadiusUnit::degrees;
  }
  return std::nullopt;
}

}  // namespace vesk
