#pragma once

#include <string>
#include <string_view>

// The values of a target list's cells. A plain number is in degrees for the
// right ascension as for the declination (unlike vesk-find's command line,
// where a plain right ascension is in hours), and in arcseconds for a
// radius; a sexagesimal text is read as on the command line (hours for a
// right ascension); a number with an exponent ("1.5e-05") is a plain number
// too. Each value comes out as the command line's reading of the same
// position gives it: "279.2346" as "279.2346d", "18:36:56.3" as itself, a
// radius "5" as "5s".

namespace vesk {

struct TargetValue {
  double degrees = 0;
  bool empty = false;  // an empty cell (a null of a binary table)
  // Empty when the text was understood; else what is wrong with it in words,
  // the text shown in apostrophes ("'+95' is out of range (-90 to +90
  // degrees, arcminutes and arcseconds below 60)"), or "is empty".
  std::string problem;
};

// Right ascension: 0 up to 360 degrees, 0h up to 24h.
TargetValue targetRa(std::string_view text);
// Declination: -90 to +90 degrees, the poles included.
TargetValue targetDec(std::string_view text);
// A radius: above 0 and at most 180 degrees; "5" is 5 arcseconds, "30m",
// "0.5d", "45s" are read as --radius reads them.
TargetValue targetRadius(std::string_view text);

// The same for numbers of a binary table (degrees, degrees, arcseconds); a
// NaN (a null) "is empty".
TargetValue targetRa(double degrees);
TargetValue targetDec(double degrees);
TargetValue targetRadiusArcsec(double arcsec);

}  // namespace vesk
