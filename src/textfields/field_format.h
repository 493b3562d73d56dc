#pragma once

#include <cstdint>

namespace vesk {

// The widest integer or fixed-point field a layout may hold.
constexpr int maxFieldWidth = 100;

// The value fields of the layout notation. Each writes exactly width
// characters at out and gives the end; it may use 16 more characters past the
// field as scratch, which the caller must have room for. None fails: a value
// that does not fit shows as width asterisks.

// Iw (minDigits < 0) and Iw.m: right-aligned in width columns with at least
// minDigits digits; "+" before a value that is not negative when plus is on.
char* formatInteger(char* out, std::int64_t value, int width, int minDigits, bool plus);

// Fw.d: the exact binary value rounded half-even to decimals places, in width
// columns. A rounded magnitude below 1 loses its leading "0" (".50"), a value
// that rounds to zero shows no minus sign, and a value too large (or not
// finite) shows as width asterisks.
char* formatFixed(char* out, double value, int width, int decimals, bool plus);

}  // namespace vesk
