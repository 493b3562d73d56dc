#pragma once

#include <string>
#include <string_view>

// The texts of vesk-find's command line that name a position or an angle.
// Each is understood whole or refused: no character is passed over, no digit
// joins another, and a sign is kept wherever the value is zero ("-0:30").
// Blanks at either end are dropped; inside, one blank separates two fields.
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
// "38d47m01s", "38d47'01\"", "38.7836" or "38.7836d". Legal: -90 to +90
// degrees, the poles included; arcminutes and arcseconds below 60.
Declination readDeclination(std::string_view text);

struct Angle {
  TextProblem problem = TextProblem::none;
  double degrees = 0;  // above 0, at most 180
};

// Reads an angle: "0.5d" or "0.5" (degrees), "30m" or "30'" (arcminutes),
// "45s" or "45\"" (arcseconds). Legal: above 0 and at most 180 degrees.
// The number is read by hms and then divided by 60 or 3600, so a plain
// number is the half-size vesk would read from the same text.
Angle readAngle(std::string_view text);

}  // namespace vesk
