/*
 * Builds the closing lines for a terminal as plain strings; writing them, and asking
 * errorsOnTerminal first, is left to the caller. The helpers turn angles into text, and each
 * rounds to its last printed unit before splitting or trimming, so no field can show 60 seconds or
 * a right ascension of 360.
 */
#include "find/run_summary.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vesk {

namespace {

std::string counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Holds for 0 to 99 only: a larger value would give a first character that is not a digit.
std::string twoDigits(std::int64_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// Hours as HH:MM:SS.sss, rounded to the millisecond; 24h is 00:00:00.000.
std::string hoursText(double hours) {
  constexpr std::int64_t day = 24LL * 3600 * 1000;
  // Rounding comes before the split so that it carries: 23.99999999 hours is 86399999.964 ms,
  // rounds to 86400000, and the remainder by a day makes it 0.
  const std::int64_t ms = std::llround(hours * 3600000.0) % day;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, "%03lld", static_cast<long long>(ms % 1000));
  return twoDigits(ms / 3600000) + ":" + twoDigits(ms / 60000 % 60) + ":" +
         twoDigits(ms / 1000 % 60) + "." + fraction;
}

// Degrees as +DD:MM:SS.ss, rounded to the hundredth of an arcsecond.
std::string degreesText(double degrees) {
  // The sign is written apart from the magnitude, or it would be lost below one degree: -0.5 gives
  // 180000 hundredths, whose degrees are 0, and reads -00:30:00.00.
  const std::int64_t hundredths = std::llround(std::fabs(degrees) * 360000.0);
  return std::string(std::signbit(degrees) ? "-" : "+") + twoDigits(hundredths / 360000) + ":" +
         twoDigits(hundredths / 6000 % 60) + ":" + twoDigits(hundredths / 100 % 60) + "." +
         twoDigits(hundredths % 100);
}

// 7 decimals; a right ascension that rounds to 360 is 0.
std::string decimalText(double degrees, bool rightAscension) {
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 7);
  std::string written(text, end.ptr);
  if (rightAscension && written == "360.0000000") return "0.0000000";
  // A tiny negative such as -0.00000001 rounds to zero but keeps its minus sign, which is dropped
  // here.
  if (written == "-0.0000000") written.erase(0, 1);
  return written;
}

// The unit is chosen from the unrounded size: 0.25 becomes "15 arcmin" and 0.01 "36 arcsec".
std::string sizeText(double degrees) {
  double value = degrees;
  const char* unit = "deg";
  if (degrees < 1.0 / 60) {
    value = degrees * 3600;
    unit = "arcsec";
  } else if (degrees < 1) {
    value = degrees * 60;
    unit = "arcmin";
  }
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
  return std::string(text, end.ptr) + " " + unit;
}

}  // namespace

bool errorsOnTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string searchedLine(const FindOptions& options, std::int64_t rows) {
  const bool cone = options.shape == SearchShape::cone;
  // Any shape but a cone is worded as a box, so a cross-match needs crossMatchedLine instead.
  return std::string(findName) + ": " + (cone ? "a cone of radius " : "a box of half-size ") +
         sizeText(options.sizeDeg) + " around " + hoursText(options.raHours) + " " +
         degreesText(options.decDeg) + " (" + decimalText(options.raDeg, true) + " " +
         decimalText(options.decDeg, false) + " deg): " +
         (options.writeTable ? counted(rows, "row", "rows") : counted(rows, "star", "stars")) +
         "\n";
}

std::string crossMatchedLine(std::int64_t targets, std::int64_t matched, std::int64_t rows) {
  return std::string(findName) + ": " + counted(targets, "target", "targets") + " read, " +
         std::to_string(matched) + " matched: " + counted(rows, "row", "rows") + "\n";
}

// Does not compare the two numbers: the caller must first know that found exceeds maxRows.
std::string cutLine(std::int64_t maxRows, std::int64_t found) {
  return std::string(findName) + ": --max " + std::to_string(maxRows) +
         " cut the rows: " + std::to_string(maxRows) + " of the " + std::to_string(found) +
         " found are written\n";
}

}  // namespace vesk
