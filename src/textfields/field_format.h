#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vesk {

// The widest integer or fixed-point field a layout may hold.
constexpr int maxFieldWidth = 100;

// The value fields of the layout notation. Each writes exactly width
// characters at out and gives the end; it may use 16 more characters past the
// field as scratch, which the caller must have room for. None fails: a value
// that does not fit shows as width asterisks.

namespace fieldformat {

__extension__ using Uint128 = unsigned __int128;

inline constexpr std::uint64_t powersOfTen[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};

// Fills width characters (and up to 15 more of scratch) with c, 16 at a time.
inline void fill(char* out, int width, char c) {
  char block[16];
  std::memset(block, c, sizeof block);
  for (int i = 0; i < width; i += 16) std::memcpy(out + i, block, sizeof block);
}

inline char* stars(char* out, int width) {
  fill(out, width, '*');
  return out + width;
}

inline int digitCount(std::uint64_t value) {
  // log10 from the bit length (1233 / 4096 is just above log10 2), then one
  // comparison to settle it.
  // 0 has one digit, like 1; an odd value has as many digits as the even
  // one below it.
  value |= 1;
  const int guess = (static_cast<int>(std::bit_width(value)) * 1233) >> 12;
  return guess + (value >= powersOfTen[guess] ? 1 : 0);
}

inline constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes count digits of value backwards (with leading zeros), ending just
// before end, and gives where they begin together with what is left of value
// above them. Values of the listing fit 32 bits, where the divisions by
// constants are cheapest.
template <typename Unsigned>
inline char* digitsBefore(char* end, Unsigned& value, int count) {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    end -= 2;
    end[0] = digitPairs[pair];
    end[1] = digitPairs[pair + 1];
  }
  if (count == 1) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return end;
}

// The same for a whole number: the fraction digits, the point when there
// are fraction digits or none, then the whole digits.
template <typename Unsigned>
inline char* numberBefore(char* end, Unsigned value, int decimals, int wholeDigits) {
  end = digitsBefore(end, value, decimals);
  *--end = '.';
  return digitsBefore(end, value, wholeDigits);
}

inline char* numberBefore(char* end, std::uint64_t value, int decimals, int wholeDigits) {
  if (value <= UINT32_MAX) {
    return numberBefore<std::uint32_t>(end, static_cast<std::uint32_t>(value), decimals,
                                       wholeDigits);
  }
  return numberBefore<std::uint64_t>(end, value, decimals, wholeDigits);
}

// The magnitude rounded half-even to decimals places, as an integer scaled by
// 10^decimals, worked out exactly: magnitude = m * 2^-shift with m an integer
// of at most 53 bits, so the scaled value is m * 10^d / 2^shift. Gives false
// when the value or the scale is too large for this.
inline bool scaledExactly(double magnitude, int decimals, std::uint64_t& scaled) {
  if (decimals > 9 || !(magnitude < 1e9)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  // A value of at most 24 significant bits (every widened float) times 10^d
  // (at most 19 significant bits and a power of two for d <= 8) is exact in
  // double, and below 2^52 adding and taking away 2^52 rounds it half-even
  // to a whole number.
  constexpr std::uint64_t lowBits = (std::uint64_t{1} << 29) - 1;
  constexpr double twoTo52 = 4503599627370496.0;
  if (decimals <= 8 && (bits & lowBits) == 0) {
    const double product = magnitude * static_cast<double>(powersOfTen[decimals]);
    if (product < twoTo52) {
      scaled = static_cast<std::uint64_t>((product + twoTo52) - twoTo52);
      return true;
    }
  }
  const int biasedExponent = static_cast<int>(bits >> 52);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int shift = 1074;  // subnormal: magnitude = mantissa * 2^-1074
  if (biasedExponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    shift = 1075 - biasedExponent;  // magnitude = mantissa * 2^(biasedExponent - 1075)
  }
  if (mantissa == 0) {
    scaled = 0;
    return true;
  }
  // Without its trailing zero bits the mantissa of a widened float has at
  // most 24 bits, and the product usually fits 64 bits.
  const int trailingZeros = std::countr_zero(mantissa);
  mantissa >>= trailingZeros;
  shift -= trailingZeros;
  if (shift <= 0) {
    // A whole number below 1e9: the scaled value is exact and below 1e18.
    scaled = (mantissa * powersOfTen[decimals]) << -shift;
    return true;
  }
  if (std::bit_width(mantissa) + 4 * decimals <= 63) {
    const std::uint64_t product = mantissa * powersOfTen[decimals];
    if (shift >= 64) {
      scaled = 0;  // the product is below 2^63, less than half a unit
      return true;
    }
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t remainder = product & ((half << 1) - 1);
    scaled = product >> shift;
    if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
    return true;
  }
  const Uint128 product = static_cast<Uint128>(mantissa) * powersOfTen[decimals];
  if (shift >= 127) {
    scaled = 0;  // the product is below 2^83, less than half a unit
    return true;
  }
  const Uint128 half = Uint128{1} << (shift - 1);
  const Uint128 remainder = product & ((half << 1) - 1);
  scaled = static_cast<std::uint64_t>(product >> shift);
  if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
  return true;
}

// Right-aligns sign and text in width columns, or asterisks when they do not fit.
inline char* place(char* out, int width, char sign, const char* text, int textLength) {
  const int signLength = sign != 0 ? 1 : 0;
  if (signLength + textLength > width) return stars(out, width);
  fill(out, width, ' ');
  char* at = out + width - textLength;
  std::memcpy(at, text, static_cast<std::size_t>(textLength));
  if (sign != 0) at[-1] = sign;
  return out + width;
}

}  // namespace fieldformat

// Iw (minDigits < 0) and Iw.m: right-aligned in width columns with at least
// minDigits digits; "+" before a value that is not negative when plus is on.
inline char* formatInteger(char* out, std::int64_t value, int width, int minDigits, bool plus) {
  using namespace fieldformat;
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  const int digits = digitCount(magnitude);
  const int signLength = (value < 0 || plus) ? 1 : 0;
  if (signLength + digits > width || (minDigits >= 0 && minDigits + signLength > width)) {
    return stars(out, width);
  }
  fill(out, width, ' ');
  if (value == 0 && minDigits == 0) return out + width;
  const int shown = std::max(minDigits, digits);
  char* at = out + width;  // digits with zeros up to shown, right-aligned
  if (magnitude <= UINT32_MAX) {
    auto rest = static_cast<std::uint32_t>(magnitude);
    at = digitsBefore(at, rest, shown);
  } else {
    std::uint64_t rest = magnitude;
    at = digitsBefore(at, rest, shown);
  }
  if (signLength) at[-1] = value < 0 ? '-' : '+';
  return out + width;
}

// Fw.d: the exact binary value rounded half-even to decimals places, in width
// columns. A rounded magnitude below 1 loses its leading "0" (".50"), a value
// that rounds to zero shows no minus sign, and a value too large (or not
// finite) shows as width asterisks.
inline char* formatFixed(char* out, double value, int width, int decimals, bool plus) {
  using namespace fieldformat;
  if (!std::isfinite(value)) return stars(out, width);
  const double magnitude = std::fabs(value);
  std::uint64_t scaled = 0;
  if (scaledExactly(magnitude, decimals, scaled)) {
    const char sign = (value < 0 && scaled != 0) ? '-' : (plus ? '+' : 0);
    // At least one digit before the point, which is dropped when it is a
    // lone zero: ".50", not "0.50".
    const bool wholeIsZero = scaled < powersOfTen[decimals];
    const int wholeDigits = wholeIsZero ? (decimals > 0 ? 0 : 1) : digitCount(scaled) - decimals;
    const int textLength = wholeDigits + 1 + decimals;
    const int signLength = sign != 0 ? 1 : 0;
    if (signLength + textLength > width) return stars(out, width);
    fill(out, width, ' ');
    char* at = numberBefore(out + width, scaled, decimals, wholeDigits);
    if (sign != 0) at[-1] = sign;
    return out + width;
  }
  // Values too large for the exact integer method: to_chars rounds the exact
  // binary value half-even as well. A buffer this wide holds any value that
  // can fit a field; a conversion that overflows it cannot fit.
  char text[192];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return stars(out, width);
  char* last = end;
  if (decimals == 0) *last++ = '.';  // the point is always written
  const char* first = text;
  if (decimals > 0 && text[0] == '0') ++first;
  const bool zero = std::all_of(first, static_cast<const char*>(last),
                                [](char c) { return c == '0' || c == '.'; });
  const char sign = (value < 0 && !zero) ? '-' : (plus ? '+' : 0);
  return place(out, width, sign, first, static_cast<int>(last - first));
}

}  // namespace vesk
