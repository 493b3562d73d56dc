#include "catalogue/star_decoding.h"

#include <array>
#include <cmath>
#include <limits>

#include "catalogue/catalogue_format.h"

namespace vesk {

// The sexagesimal steps need a 64-bit significand: with double precision a
// position on a whole minute comes out on the other side of it.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit significand");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

namespace {

constexpr float missingMark = 99.99f;
constexpr float compactLimit = 99.9f;

struct Sexagesimal {
  std::int32_t whole;
  std::int32_t minutes;
  float seconds;
};

// value truncated toward zero, as a whole number in extended precision. A
// conversion to an integer would switch the rounding mode of the
// floating-point unit twice, which costs more than the whole split: adding
// and taking away 2^63 rounds a magnitude below 2^62 to the nearest whole
// number exactly, and a step back where that went up truncates it.
long double truncated(long double value) {
  constexpr long double twoTo63 = 9223372036854775808.0L;
  const long double magnitude = std::fabs(value);
  const long double nearest = (magnitude + twoTo63) - twoTo63;
  // Chosen without a branch: the rounding goes either way about as often.
  const long double whole = nearest > magnitude ? nearest - 1 : nearest;
  return value < 0 ? -whole : whole;
}

// A whole number in extended precision (of at most 31 bits) as an integer,
// exactly, through double.
std::int32_t toInt(long double whole) {
  return static_cast<std::int32_t>(static_cast<double>(whole));
}

// Splits a value (hours or degrees) held in extended precision. Each named
// step is one rounding to long double, in the order that defines the value;
// the whole hours and minutes take part as the whole numbers they are.
Sexagesimal split(long double value) {
  const long double whole = truncated(value);
  const long double fraction = value - whole;
  const long double minutesFull = fraction * 60.0L;
  const long double minutes = truncated(minutesFull);
  const long double minutesPart = minutes / 60.0L;
  const long double wholeAndMinutes = whole + minutesPart;
  const long double rest = value - wholeAndMinutes;
  const long double secondsFull = rest * 3600.0L;
  return {toInt(whole), toInt(minutes), static_cast<float>(secondsFull)};
}

// The parts of a position in those units.
constexpr std::uint32_t unitsPerHour = 5'400'000;
constexpr std::uint32_t unitsPerMinuteOfTime = 90'000;
constexpr std::uint32_t unitsPerArcminute = 6'000;

Sexagesimal extendedHours(std::int32_t ra) {
  const long double raDeg = static_cast<long double>(ra) / unitsPerDegree;
  return split(raDeg / 15.0L);
}

long double declinationDeg(std::int32_t spd) {
  const long double polarDeg = static_cast<long double>(spd) / unitsPerDegree;
  return polarDeg - 90.0L;
}

struct SpectralRow {
  float halfColourBelow;
  std::string_view code;
};

constexpr std::array<SpectralRow, 12> spectralRows{{
    {-0.35f, "O5"},
    {-0.31f, "B0"},
    {-0.16f, "B5"},
    {0.0f, "A0"},
    {0.13f, "A5"},
    {0.27f, "F0"},
    {0.42f, "F5"},
    {0.58f, "G0"},
    {0.70f, "G5"},
    {0.89f, "K0"},
    {1.18f, "K5"},
    {1.45f, "M0"},
}};

}  // namespace

SexagesimalPosition extendedSexagesimalPosition(std::int32_t ra, std::int32_t spd) {
  const Sexagesimal raParts = extendedHours(ra);
  const long double decDeg = declinationDeg(spd);
  const Sexagesimal decParts = split(std::fabs(decDeg));
  return {raParts.whole,  raParts.minutes,  raParts.seconds, decDeg < 0.0L,
          decParts.whole, decParts.minutes, decParts.seconds};
}

// Within the ranges of a catalogue the extended-precision steps come within
// about 1e-14 of the exact position, so their fields are the exact ones: the
// whole hours and minutes (a position off a whole minute lies at least 1/90000
// of a minute from it) and the exact seconds rounded once to single precision
// (k / 1500 of time or k / 100 of arc, which lie farther than that from every
// point halfway between two floats), which a single-precision division of the
// two whole numbers gives. On a whole minute the steps land just below or
// above it, and what they leave over shows in the seconds: those few
// positions take the steps themselves. A test compares the two over the
// whole ranges.
SexagesimalPosition sexagesimalPosition(std::int32_t ra, std::int32_t spd) {
  SexagesimalPosition position;
  const auto raUnits = static_cast<std::uint32_t>(ra);
  const std::uint32_t raRest = raUnits % unitsPerMinuteOfTime;
  if (ra >= 0 && ra <= fullCircle && raRest != 0) {
    position.raHours = static_cast<std::int32_t>(raUnits / unitsPerHour);
    position.raMinutes = static_cast<std::int32_t>(raUnits % unitsPerHour / unitsPerMinuteOfTime);
    position.raSeconds = static_cast<float>(raRest) / 1500.0f;
  } else {
    const Sexagesimal parts = extendedHours(ra);
    position.raHours = parts.whole;
    position.raMinutes = parts.minutes;
    position.raSeconds = parts.seconds;
  }

  const bool south = spd < equatorSpd;
  // Unsigned, so that no value can overflow; only values in range are used.
  const auto spdUnits = static_cast<std::uint32_t>(spd);
  const std::uint32_t decUnits = south ? static_cast<std::uint32_t>(equatorSpd) - spdUnits
                                       : spdUnits - static_cast<std::uint32_t>(equatorSpd);
  const std::uint32_t decRest = decUnits % unitsPerArcminute;
  if (spd >= 0 && spd <= northPole && decRest != 0) {
    position.decNegative = south;
    position.decDegrees =
        static_cast<std::int32_t>(decUnits / static_cast<std::uint32_t>(unitsPerDegree));
    position.decMinutes = static_cast<std::int32_t>(
        decUnits % static_cast<std::uint32_t>(unitsPerDegree) / unitsPerArcminute);
    position.decSeconds = static_cast<float>(decRest) / 100.0f;
  } else {
    const long double decDeg = declinationDeg(spd);
    const Sexagesimal parts = split(std::fabs(decDeg));
    position.decNegative = decDeg < 0.0L;
    position.decDegrees = parts.whole;
    position.decMinutes = parts.minutes;
    position.decSeconds = parts.seconds;
  }
  return position;
}

DecimalPosition decimalPosition(std::int32_t ra, std::int32_t spd) {
  const long double raDeg = static_cast<long double>(ra) / unitsPerDegree;
  const long double decDeg = declinationDeg(spd);
  return {static_cast<double>(raDeg), static_cast<double>(decDeg)};
}

Magnitudes unpackMagnitudes(std::int32_t magWord) {
  // The blue group in thousandths of its tenths, as the listing has always
  // scaled it.
  const std::int64_t r = redGroupOf(magWord);
  const std::int64_t b = std::int64_t{blueGroupOf(magWord)} * magnitudeGroups;
  const float magRed = static_cast<float>(r) * 0.1f;
  const float magBlue = static_cast<float>(b) * 0.0001f;
  return {magRed, magBlue};
}

float markMissing(float magnitude) {
  return magnitude > 0.0f ? magnitude : missingMark;
}

ColourClass colourAndClass(float magRed, float magBlue) {
  // Two floats of at most about 100 differ exactly in double.
  const double exactDifference = static_cast<double>(magBlue) - static_cast<double>(magRed);
  float colourIndex = static_cast<float>(exactDifference);
  if (std::fabs(exactDifference) >= static_cast<double>(9.9f)) {
    colourIndex = colourIndex < 0.0f ? -9.99f : 9.99f;
  }

  // The rows are in rising order, so the first whose limit is greater than x
  // follows all those whose limit is not: count them, without a branch.
  const float x = 0.5f * colourIndex;
  std::size_t row = 0;
  for (const SpectralRow& limit : spectralRows) row += limit.halfColourBelow > x ? 0 : 1;
  return {colourIndex, row < spectralRows.size() ? spectralRows[row].code : "M5"};
}

float combinedMagnitude(float magRed, float magBlue) {
  // Exact in double: the difference, its product with 3/8 and the sum all fit
  // in 53 bits, so the only rounding is the store to single precision.
  const double red = static_cast<double>(magRed);
  const double blue = static_cast<double>(magBlue);
  const double exact = red + 0.375 * (blue - red);
  return static_cast<float>(exact);
}

float compactMagnitude(float magRed, float magBlue) {
  if (magBlue > compactLimit || magRed > compactLimit) {
    const float c = magRed <= compactLimit ? magRed : compactLimit;
    return c > magBlue ? magBlue : c;
  }
  return combinedMagnitude(magRed, magBlue);
}

}  // namespace vesk
