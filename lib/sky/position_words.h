#pragma once

#include <string>
#include <string_view>

#include "sky/position_text.h"

// What is wrong with a text of a position or an angle that cannot be taken,
// in the words that every front end gives after the value's name ("RA: ",
// "--radius: ", "radius: ").

namespace vesk {

// The words for a right ascension that readRightAscension refused: "'25:00'
// is out of range (0h <= RA < 24h, minutes and seconds below 60)" or "'x' is
// not a right ascension (write 18:36:56.3, 18h36m56.3s or 279.2346d)".
// Empty when ra has no problem (a plain number is left to the caller).
std::string rightAscensionWords(std::string_view text, const RightAscension& ra);

// The words for a declination that readDeclination refused: "'95' is out of
// range (-90 to +90 degrees, arcminutes and arcseconds below 60)" or "'x' is
// not a declination (write +38:47:01, 38d47m01s or 38.7836)". Empty when dec
// has no problem.
std::string declinationWords(std::string_view text, const Declination& dec);

// The words for an angle that readAngle refused or gave without its unit:
// "'0' is not above 0 (write 30m, 0.5d or 45s)", "'200d' is above 180
// degrees", "'30x' is not an angle (write 30m, 0.5d or 45s)", or "'5' has
// no unit (write 5s, 30m or 0.5d)". Empty for an angle with its unit.
std::string angleWords(std::string_view text, const Angle& angle);

}  // namespace vesk
