#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// The decoded values of one star record. Every routine here is a pure
// function of its arguments: none fails, none touches shared state, none can
// end the run. The precision of each step is part of the value, because the
// listing shows it in the last digit.

// A position as the sexagesimal listing shows it.
struct SexagesimalPosition {
  std::int32_t raHours;     // whole hours of right ascension
  std::int32_t raMinutes;   // whole minutes of time
  float raSeconds;          // seconds of time
  bool decNegative;         // the declination is below zero (exactly 0 is not)
  std::int32_t decDegrees;  // whole degrees of the declination's magnitude, never negative
  std::int32_t decMinutes;  // whole arcminutes
  float decSeconds;         // arcseconds
};

// Turns ra and spd (right ascension and south polar distance, in units of
// 1/360000 degree) into hours, minutes and seconds of time and sign, degrees,
// arcminutes and arcseconds of declination (spd / 360000 - 90 degrees).
// The fields are those of extendedSexagesimalPosition, bit for bit; for ra
// 0 to 129,600,000 and spd 0 to 64,800,000 they are worked out with integers,
// except on a whole minute of time or a whole arcminute, where the seconds
// show what the extended-precision steps leave over.
SexagesimalPosition sexagesimalPosition(std::int32_t ra, std::int32_t spd);

// The definition of the sexagesimal fields. Every step is taken in extended
// precision (64-bit significand, each operation rounded to it):
// h = (ra / 360000) / 15, raHours = trunc(h), raMinutes =
// trunc((h - raHours) * 60), raSeconds = (h - (raHours + raMinutes / 60)) *
// 3600, and the same on |declination| with degrees in place of hours. Only
// the seconds are rounded to single precision, once, when stored. Nothing
// carries: a position on a whole minute often comes out as the minute before
// with 60 seconds (ra 5,580,000 gives 1 h 1 min 60 s), or with a trace of
// seconds left over (spd 32,382,000 gives 3' and about 1e-14"). No range
// check: ra 129,600,000 gives 24 h, and negative or out-of-range values go
// through the same formulas (hours and minutes then truncated toward zero).
// The declination's sign is in decNegative alone, so -0.05 degrees gives
// decNegative true with 0 degrees.
SexagesimalPosition extendedSexagesimalPosition(std::int32_t ra, std::int32_t spd);

// A position in decimal degrees.
struct DecimalPosition {
  double raDecimalDeg;   // right ascension
  double decDecimalDeg;  // declination, negative in the south
};

// Gives ra / 360000 and (spd / 360000) - 90 (ra and spd in units of 1/360000
// degree, results in degrees), each formed in extended precision and then
// rounded once to double. No range check.
DecimalPosition decimalPosition(std::int32_t ra, std::int32_t spd);

// The two magnitudes of a magnitude word, single precision.
struct Magnitudes {
  float magRed;
  float magBlue;
};

// Unpacks the decimal digit groups of w = |magWord| (the sign is ignored):
// r = w mod 1000 gives magRed = float(r) * 0.1f, and b = (w mod 1,000,000) - r
// gives magBlue = float(b) * 0.0001f, each product rounded once to single
// precision. magBlue is thus not the digit group times 0.1f and can differ
// from magRed for equal groups (123123 gives 12.30000019 and 12.29999924).
// The millions and above are not used. A group of 000 (a missing magnitude)
// gives 0. -2,147,483,648 is taken as w = 2,147,483,648 (64.8 and 48.3).
Magnitudes unpackMagnitudes(std::int32_t magWord);

// Gives magnitude when it is greater than 0, otherwise the missing-magnitude
// mark 99.99f (99.98999786).
float markMissing(float magnitude);

// The colour index of a star and the spectral class read from it.
struct ColourClass {
  float colourIndex;              // magBlue - magRed, clamped to +-9.99f
  std::string_view spectralCode;  // two characters, "O5" to "M5", static storage
};

// colourIndex is magBlue - magRed rounded to single precision; when the exact
// difference (formed in double, where it is exact) is 9.9f or more in
// magnitude, colourIndex becomes -9.99f if the rounded difference is negative,
// else +9.99f. The clamp test uses the exact difference: 10.1f - 0.2f
// (9.89999942) stays 9.89999962, while 10.4f - 0.5f is clamped.
// spectralCode is read from x = 0.5f * colourIndex (exact in single
// precision): the first class whose single-precision limit is strictly
// greater than x, from O5 (x < -0.35f), B0 (< -0.31f), B5 (< -0.16f),
// A0 (< 0), A5 (< 0.13f), F0 (< 0.27f), F5 (< 0.42f), G0 (< 0.58f),
// G5 (< 0.70f), K0 (< 0.89f), K5 (< 1.18f), M0 (< 1.45f), else M5. An x equal
// to a limit thus falls to the next class: a colourIndex of 0 gives "A5", of
// 1.4f "K0". Meant for two present magnitudes (both marked and below 99).
ColourClass colourAndClass(float magRed, float magBlue);

// Gives magRed + 0.375 * (magBlue - magRed), evaluated exactly (in double,
// where every step is exact) and rounded once to single precision. Differs in
// the last bit from a stepwise single-precision evaluation: 0.1f and 1.1f give
// 0.47500002, not 0.47499999.
float combinedMagnitude(float magRed, float magBlue);

// The magnitude of the compact decimal line, for two marked magnitudes: when
// either is greater than 99.9f (only the mark 99.99f is), the smaller of
// magBlue and c, where c is magRed when it is 99.9f or less and 99.9f
// otherwise; else combinedMagnitude. So both present gives the combined
// magnitude, only one present gives that one, and neither gives 99.9f.
float compactMagnitude(float magRed, float magBlue);

}  // namespace vesk
