#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The texts of vesk-find's command line that name a position or an angle.
// Each is understood whole or refused: no character is passed over, no digit
// joins another, and a sign is kept wherever the value is zero ("-0:30").
// The texts are first made plain as people paste them: the signs °, ′ and ″
// for d, ' and ", the minus sign U+2212 for '-', the unit words deg, arcmin,
// amin, arcsec and asec for their marks, upper case as lower case, blanks and
// tabs at either end dropped and several between two fields taken as one.
//
// Every value is worked out by vesk's own sexagesimal routine (hms) from the
// text in its plain colon form ("18h36m56.3s" and "18 36 56.3" become
// "18:36:56.3"), so a position that vesk reads the same way (digits, one
// point per field, ':' or single blanks between fields, a leading sign)
// comes out as the same bits as in vesk.

namespace vesk {

enum class TextProblem {
  none,
  notUnderstood,
  outOfRange,   // a position outside its range, a field of 60 or more
  notPositive,  // an angle of 0
  tooLarge,     // an angle above 180 degrees
};

struct RightAscension {
  TextProblem problem = TextProblem::none;
  double hours = 0;    // 0 <= hours < 24
  double degrees = 0;  // 0 <= degrees < 360
  // The text as vesk would be given it ("18:36:56.3"): hours, or, for a
  // right ascension in degrees, the degrees.
  std::string veskText;
  // A single number without a unit ("18.6"), which is hours or degrees only
  // as the caller says.
  bool plainNumber = false;
};

// Reads a right ascension: in hours as "18:36:56.3", "18 36 56.3",
// "18h36m56.3s" (the last unit letter may be left out: "18h36"), "18.6156"
// or "18.6h"; in degrees as "279.2346d", and as a plain number when
// plainIsDegrees. A text in hours gives degrees = 15 x hours, as vesk's
// planner forms the centre; one in degrees gives hours = degrees / 15.
// Legal: 0h <= RA < 24h (0 to 360 degrees, 360 not included); minutes and
// seconds below 60.
RightAscension readRightAscension(std::string_view text, bool plainIsDegrees);

struct Declination {
  TextProblem problem = TextProblem::none;
  double degrees = 0;  // -90 to +90, the poles included
  std::string veskText;
};

// Reads a declination in degrees: "+38:47:01", "-0:30", "-00 17 56.70",
// "38d47m01s", "38d47'01\"", "38°47′01″", "38.7836", "38.7836d", "-.5", or
// with its hemisphere after it instead of a sign ("38 47 01 N", "1.5S").
// Legal: -90 to +90 degrees, the poles included; arcminutes and arcseconds
// below 60.
Declination readDeclination(std::string_view text);

struct Angle {
  TextProblem problem = TextProblem::none;
  double degrees = 0;      // above 0, at most 180
  bool unitGiven = false;  // false for a plain number, which is degrees
};

// Reads an angle: "0.5d" or "0.5" (degrees), "30m" or "30'" (arcminutes),
// "45s" or "45\"" (arcseconds), the unit also as a word ("30 arcmin",
// "5asec", "0.5 deg"). Legal: above 0 and at most 180 degrees.
// The number is read by hms and then divided by 60 or 3600, so a plain
// number is the half-size vesk would read from the same text.
Angle readAngle(std::string_view text);

// The right ascension and the declination of one text that holds both:
// split where the declination's sign stands after a blank
// ("05:36:12.8 -01:12:07", "84.05 +1.2"), before the word of the
// declination's degrees in a lettered text ("12h30m05s 20d15m"), between two
// words ("84.05 1.2"), or between the third and fourth of six numbers
// ("5 36 12.8 1 12 07"). Nothing when the text can be split another way as
// well, or not at all; the parts are then read as usual.
std::optional<std::pair<std::string, std::string>> splitCoordinates(std::string_view text);

}  // namespace vesk
