#include "listing/star_decoding.h"

#include <array>
#include <cmath>
#include <limits>

namespace vesk {

// The sexagesimal steps need a 64-bit significand: with double precision a
// position on a whole minute comes out on the other side of it.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit significand");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

namespace {

constexpr long double unitsPerDegree = 360000.0L;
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

SexagesimalPosition sexagesimalPosition(std::int32_t ra, std::int32_t spd) {
  const long double raDeg = static_cast<long double>(ra) / unitsPerDegree;
  const long double hours = raDeg / 15.0L;
  const Sexagesimal raParts = split(hours);

  const long double decDeg = declinationDeg(spd);
  const bool negative = decDeg < 0.0L;
  const Sexagesimal decParts = split(std::fabs(decDeg));

  return {raParts.whole,  raParts.minutes,  raParts.seconds, negative,
          decParts.whole, decParts.minutes, decParts.seconds};
}

DecimalPosition decimalPosition(std::int32_t ra, std::int32_t spd) {
  const long double raDeg = static_cast<long double>(ra) / unitsPerDegree;
  const long double decDeg = declinationDeg(spd);
  return {static_cast<double>(raDeg), static_cast<double>(decDeg)};
}

Magnitudes unpackMagnitudes(std::int32_t magWord) {
  // 64 bits, so that the absolute value of the most negative word exists.
  const std::int64_t word = magWord;
  const std::int64_t w = word < 0 ? -word : word;
  const std::int64_t r = w % 1000;
  const std::int64_t b = w % 1000000 - r;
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

  const float x = 0.5f * colourIndex;
  for (const SpectralRow& row : spectralRows) {
    if (row.halfColourBelow > x) return {colourIndex, row.code};
  }
  return {colourIndex, "M5"};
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
