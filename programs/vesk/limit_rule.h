#pragma once

#include <string_view>

namespace vesk {

// Reads the magnitude limit from field, the fourth argument's 64-character
// field (blank-padded); the end of field ends the number. Gives true and sets
// value, or gives false and leaves value alone when the field breaks the rule.
// The number, read from the left:
// - leading blanks, then an optional "+" or "-";
// - whole-part digits, an optional "." and fraction digits; blanks anywhere
//   after the sign are ignored ("1 2.5" is 12.5);
// - an optional exponent: "E", "e", "D" or "d", an optional sign and at least
//   one digit, or a sign right after the digits, which starts the exponent at
//   once ("5-1" is 0.5);
// - then a comma, which ends the number unread beyond it ("12,5" is 12), or
//   the end of the field. Anything else (a second point, a letter, a tab) and
//   an exponent without a digit ("1e", "5-") make the read fail.
// The mantissa may hold no digit: the value is then 0, also for an all-blank
// field, and an exponent after it is still read ("E5", "--1" and "+-5" give
// 0). Leading zeros are skipped and 40 significant digits kept; further whole
// digits only raise the power of ten, further fraction digits are dropped.
// The value is the nearest double, then rounded to float; one beyond the
// double range gives infinity, one below it 0 (each with the sign).
// Prints nothing and never ends the run.
bool readLimit(std::string_view field, float& value);

}  // namespace vesk
