#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A decimal number exactly as it was written: digits times a power of ten, so
// that it can be scaled and rounded without passing through binary.
struct DecimalText {
  bool negative = false;
  std::string digits;      // significant digits, no leading zeros; empty for zero
  std::int64_t power = 0;  // the value is digits x 10^power
};

// Reads "[+|-]digits[.digits][(e|E)[+|-]digits]", also with no digits before
// the point (".5") or none after it ("5."), and nothing else: no blanks, no
// "inf" or "nan". Gives nothing when text is not such a number. Exponents
// beyond a million are held at a million, which no scaled value survives.
std::optional<DecimalText> parseDecimal(std::string_view text);

// number x multiplier x 10^shift, rounded to the nearest integer, a value
// exactly halfway going up (toward plus infinity, so -4.5 gives -4): the same
// rule for a value and for that value plus any whole number, so a declination
// and its south polar distance round alike. multiplier is 1 to 1000. When the
// rounded magnitude is above limit (at most 10^17), the result is limit with
// the number's sign and saturated is set.
struct Rounded {
  std::int64_t value = 0;
  bool saturated = false;
};
Rounded roundScaled(const DecimalText& number, int multiplier, int shift, std::int64_t limit);

}  // namespace vesk
