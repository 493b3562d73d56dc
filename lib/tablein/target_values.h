#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/choices.h"

// The values of positions and radii in the tables people hand us. A
// sexagesimal text is read as vesk-find's command line reads it (hours for a
// right ascension, "18:36:56.3", "18 36 56.3", "18h36m56.3s"), a text with
// its unit as that unit says ("279.2346d", "30m"), and a plain number
// (also one with an exponent, "1.5e-05") in the unit of its column: degrees
// for a declination, degrees or hours for a right ascension, arcseconds,
// arcminutes or degrees for a radius. Each value comes out as the command
// line's reading of the same position gives it: "279.2346" in degrees as
// "279.2346d", "18:36:56.3" as itself, a radius "5" in arcseconds as "5s".

namespace vesk {

// The unit of a right ascension written as a plain number.
enum class RaUnit { degrees, hours };
// The unit of a radius written as a plain number.
enum class RadiusUnit { arcsec, arcmin, degrees };

// The units by the words of --ra-unit and --radius-unit.
inline constexpr Choice<RaUnit> raUnitWords[] = {{"deg", RaUnit::degrees}, {"h", RaUnit::hours}};
inline constexpr Choice<RadiusUnit> radiusUnitWords[] = {
    {"s", RadiusUnit::arcsec}, {"m", RadiusUnit::arcmin}, {"d", RadiusUnit::degrees}};

struct TargetValue {
  double degrees = 0;
  bool empty = false;  // a missing value: an empty cell, a null
  // A plain number that would need a unit its column does not give (a
  // radius); problem says so.
  bool needsUnit = false;
  // The value was a plain number, whose unit the column gave (or not).
  bool plain = false;
  // Empty when the text was understood; else what is wrong with it in words,
  // the text shown in apostrophes ("'+95' is out of range (-90 to +90
  // degrees, arcminutes and arcseconds below 60)"), "is empty", or "'NULL'
  // is a missing value".
  std::string problem;
};

// Right ascension: 0 up to 360 degrees, 0h up to 24h.
TargetValue targetRa(std::string_view text, RaUnit plainUnit = RaUnit::degrees);
// Declination: -90 to +90 degrees, the poles included.
TargetValue targetDec(std::string_view text);
// A radius: above 0 and at most 180 degrees; "30m", "0.5d", "45s" are read
// as --radius reads them, a plain number in plainUnit; without one, a plain
// number needs a unit.
TargetValue targetRadius(std::string_view text, std::optional<RadiusUnit> plainUnit);

// The same for numbers of a binary table, in the units given; a NaN is
// empty, an infinity "is infinite".
TargetValue targetRa(double value, RaUnit unit = RaUnit::degrees);
TargetValue targetDec(double degrees);
TargetValue targetRadius(double value, RadiusUnit unit);

// A missing value as a cell shows it: "is empty" for an empty text or a null
// of a binary table, "'NULL' is a missing value" for a token.
TargetValue missingValue(std::string_view token);

// The unit of a column as a file writes it ("deg", "h", "hourangle",
// "arcsec", ...), for a right ascension, a declination or a radius; nothing
// for one that the column's values cannot be in (an empty unit: none given,
// which the caller tells by itself).
std::optional<RaUnit> raUnitNamed(std::string_view unit);
bool isDegreesUnit(std::string_view unit);
std::optional<RadiusUnit> radiusUnitNamed(std::string_view unit);

}  // namespace vesk
