#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The value fields of the layout notation, each appended to out. None fails:
// a value that does not fit shows as width asterisks.

// Iw (minDigits < 0) and Iw.m: right-aligned in width columns with at least
// minDigits digits; "+" before a value that is not negative when plus is on.
void appendInteger(std::string& out, std::int64_t value, int width, int minDigits, bool plus);

// Fw.d: the exact binary value rounded half-even to decimals places, in width
// columns. A rounded magnitude below 1 loses its leading "0" (".50"), a value
// that rounds to zero shows no minus sign, and a value too large (or not
// finite) shows as width asterisks.
void appendFixed(std::string& out, double value, int width, int decimals, bool plus);

// Aw (width > 0): right-aligned when shorter than width, else its first width
// characters. A (width 0): every character of the value.
void appendChars(std::string& out, std::string_view value, int width);

}  // namespace vesk
