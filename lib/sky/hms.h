#pragma once

#include <string_view>

namespace vesk {

// Turns a right ascension in hours, or a declination or half-size in degrees,
// into a double. The text is written sexagesimally ("12:30:45.25", "12 30 45",
// "12,30,45") or as a decimal number ("12.5"); it may be empty or carry
// trailing blanks. Characters are taken one at a time:
// - "-", "e", "E", "s", "S" make the whole value negative, "+", "w", "W", "n",
//   "N" positive again; the last one wins, wherever it stands, so "-0:30" is
//   -0.5 and "12-30" is -1230 (a sign does not separate digits);
// - ":", "," and blank move to the next of the three fields (hours or
//   degrees, minutes, seconds), even with no digit before them; the third one
//   ends the scan, so trailing blanks are harmless;
// - "." starts the fraction of the current field (a second one in the same
//   field starts it again: "12.5.5" is 13);
// - ASCII digits build the current field; every other byte is passed over.
// The value is sign x ((field 1 + field 2 / 60) + field 3 / 3600), summed in
// that order in double precision. A text without digits gives 0 (or -0).
// Never fails, writes nothing and never ends the run.
double hms(std::string_view text);

}  // namespace vesk
