#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace vesk {

// The room a line needs past its columns: the field writers' scratch (below)
// and the 16 characters that the writers copy at once.
constexpr std::size_t lineSlack = 32;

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
  if (static_cast<int>(std::bit_width(mantissa)) + 4 * decimals <= 63) {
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

// The same two fields for a width, a minimum or a number of decimals and a
// plus mode known when the program is built, as the compiled layouts use
// them. A field of up to 8 columns is put together in one 64-bit word (its
// first column in the lowest byte) and stored at once, without a branch on
// the number of digits: from tables when the number (or the whole part) has
// at most two digits, else from all its digits at once. Anything that does
// not fit the word (asterisks, infinities, large values, wider fields) takes
// the general writer.
namespace fieldformat {

template <int count>
constexpr std::uint64_t tenTo = powersOfTen[count];

constexpr std::uint64_t eightBlanks = 0x2020202020202020;
constexpr std::uint64_t eachByte = 0x0101010101010101;

// Blanks in the first count columns of a word.
template <int count>
constexpr std::uint64_t blanksBelow =
    count <= 0 ? 0
               : (count >= 8 ? eightBlanks : eightBlanks & ((std::uint64_t{1} << (8 * count)) - 1));

// Moves the bytes of a word by columns (to the right when positive).
template <int columns>
[[gnu::always_inline]] inline std::uint64_t moved(std::uint64_t word) {
  if constexpr (columns >= 8 || columns <= -8) {
    return 0;
  } else if constexpr (columns >= 0) {
    return word << (8 * columns);
  } else {
    return word >> (-8 * columns);
  }
}

// The change that turns the blank in the columns of mask into sign (a blank
// for none).
[[gnu::always_inline]] inline std::uint64_t signChange(std::uint64_t mask, char sign) {
  return mask & (static_cast<std::uint64_t>(static_cast<unsigned char>(sign ^ ' ')) * eachByte);
}

// The eight decimal digits of value (below 10^8) as the bytes of a word, the
// most significant digit in the lowest byte, each 0 to 9: the two halves of
// four digits, then the pairs of each, then the digits, each step on all
// lanes at once (x / 100 is (x * 10486) >> 20 below 10,000, x / 10 is
// (x * 103) >> 10 below 100).
[[gnu::always_inline]] inline std::uint64_t eightDigits(std::uint32_t value) {
  const std::uint64_t halves = value / 10000 | std::uint64_t{value % 10000} << 32;
  const std::uint64_t hundreds = (halves * 10486) >> 20 & 0x0000007F0000007F;
  const std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
  const std::uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000F;
  return tens | (pairs - tens * 10) << 8;
}

// Leading zeros among eight digits of eightDigits, at most limit (below 8).
[[gnu::always_inline]] inline int zeroDigits(std::uint64_t digits, int limit) {
  return std::countr_zero(digits | std::uint64_t{1} << (8 * limit)) / 8;
}

// The three columns that end a number from 0 to 99 as the bytes of a word
// (the first column lowest), without leading zeros, and the one of them just
// before its first digit, where a sign goes: 7 is "  7" with the sign in the
// middle column, 42 " 42" with it in the first. For the whole part of a
// fixed-point field zero shows no digit and takes its sign in the last
// column; as an integer it shows "0".
struct SmallNumber {
  std::uint32_t text;
  std::uint32_t signColumn;  // 0xFF in the sign's byte
};

constexpr std::array<SmallNumber, 100> smallNumbers(bool zeroShown) {
  std::array<SmallNumber, 100> numbers{};
  for (std::uint32_t n = 0; n < 100; ++n) {
    const int digits = n >= 10 ? 2 : (n >= 1 || zeroShown) ? 1 : 0;
    std::uint32_t text = 0x202020;
    if (digits >= 1) text = (text & 0x00FFFF) | ('0' + n % 10) << 16;
    if (digits == 2) text = (text & 0xFF00FF) | ('0' + n / 10) << 8;
    numbers[n] = {text, std::uint32_t{0xFF} << (8 * (2 - digits))};
  }
  return numbers;
}

inline constexpr std::array<SmallNumber, 100> wholeParts = smallNumbers(false);
inline constexpr std::array<SmallNumber, 100> smallIntegers = smallNumbers(true);

// Two digits of a value below 100, the first in the lowest byte.
[[gnu::always_inline]] inline std::uint32_t twoDigits(std::uint32_t value) {
  std::uint16_t pair;
  std::memcpy(&pair, digitPairs + 2 * value, 2);
  return pair;
}

// The count digits of a value below 10^count (count 1 to 3), the first in
// the lowest byte.
template <int count>
[[gnu::always_inline]] inline std::uint32_t fewDigits(std::uint32_t value) {
  static_assert(count >= 1 && count <= 3);
  if constexpr (count == 1) {
    return '0' + value;
  } else if constexpr (count == 2) {
    return twoDigits(value);
  } else {
    return twoDigits(value / 10) | ('0' + value % 10) << 16;
  }
}

// The largest magnitude below 100 whose digits (at least leastDigits of them)
// fit room columns, plus one: 100, 10, or 0 for none.
constexpr std::uint32_t smallLimit(int room, int leastDigits) {
  if (leastDigits > room || room < 1) return 0;
  return room >= 2 ? 100 : 10;
}

}  // namespace fieldformat

// Iw.m (minDigits < 0 for Iw) of a 32-bit integer, as formatInteger.
template <int width, int minDigits, bool plus>
[[gnu::always_inline]] inline char* formatIntegerOf(char* out, std::int32_t value) {
  using namespace fieldformat;
  constexpr int leastDigits = minDigits > 1 ? minDigits : 1;
  if constexpr (width <= 8 && minDigits <= 8) {
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const bool signed_ = plus || value < 0;
    const char sign = value < 0 ? '-' : (plus ? '+' : ' ');
    // Iw.0 of zero is all blanks: the general writer's.
    const bool blank = minDigits == 0 && value == 0;
    if constexpr (minDigits <= 2) {
      // Up to two digits: the last three columns from a table.
      constexpr std::uint32_t withSign = smallLimit(width - 1, leastDigits);
      constexpr std::uint32_t withoutSign = smallLimit(width, leastDigits);
      if (magnitude < (signed_ ? withSign : withoutSign) && !blank) {
        SmallNumber number = smallIntegers[magnitude];
        if constexpr (minDigits == 2) number = {0x20u | twoDigits(magnitude) << 8, 0xFF};
        const std::uint64_t word = (blanksBelow<width - 3> | moved<width - 3>(number.text)) ^
                                   signChange(moved<width - 3>(number.signColumn), sign);
        std::memcpy(out, &word, sizeof word);
        return out + width;
      }
    }
    if (magnitude < tenTo<width> && !blank) {
      const std::uint64_t digits = eightDigits(magnitude);
      const int zeros = zeroDigits(digits, 8 - leastDigits);
      if (8 - zeros + (signed_ ? 1 : 0) <= width) {
        // Digit j of the eight goes to column j + width - 8, the sign just
        // before the first one shown.
        const std::uint64_t shown = ~std::uint64_t{0} << (8 * zeros);
        const std::uint64_t field = (eightBlanks & ~moved<width - 8>(shown)) |
                                    moved<width - 8>((digits + 0x3030303030303030) & shown);
        const std::uint64_t signColumn = moved<width - 9>(shown) & ~moved<width - 8>(shown);
        const std::uint64_t word = field ^ signChange(signColumn, sign);
        std::memcpy(out, &word, sizeof word);
        return out + width;
      }
    }
  }
  return formatInteger(out, value, width, minDigits, plus);
}

namespace fieldformat {

// A word of count columns: 64 bits for up to 8, 128 for up to 16.
template <int count>
using WordOf = std::conditional_t<(count <= 8), std::uint64_t, Uint128>;

template <typename Word>
constexpr Word blanksOf = sizeof(Word) == 8 ? Word{eightBlanks}
                                            : (Word{eightBlanks} << 64 | Word{eightBlanks});

// moved for a word of either size.
template <int columns, typename Word>
[[gnu::always_inline]] inline Word movedWord(Word word) {
  constexpr int bytes = static_cast<int>(sizeof(Word));
  if constexpr (columns >= bytes || columns <= -bytes) {
    return 0;
  } else if constexpr (columns >= 0) {
    return word << (8 * columns);
  } else {
    return word >> (-8 * columns);
  }
}

// A fixed-point field of a magnitude scaled by 10^decimals (below 10^8) and
// its sign, written at out when it fits the word; gives false when it does
// not (the general writer then shows it).
template <int width, int decimals, bool plus>
[[gnu::always_inline]] inline bool fixedOfScaled(char* out, std::uint32_t scaled, bool negative) {
  static_assert(width >= 2 && width <= 16 && decimals <= width - 2 && decimals <= 8);
  const bool signed_ = negative || plus;
  const char sign = negative ? '-' : (plus ? '+' : ' ');
  // The point stands in column width - decimals - 1 (from 0).
  constexpr int pointColumn = width - decimals - 1;
  if constexpr (width <= 8 && decimals >= 1 && decimals <= 3) {
    // A whole part of up to two digits: the three columns before the point
    // from a table, the fraction's digits after it.
    constexpr std::uint32_t withSign = smallLimit(pointColumn - 1, 0);
    constexpr std::uint32_t withoutSign = smallLimit(pointColumn, 0);
    const auto whole = static_cast<std::uint32_t>(scaled / tenTo<decimals>);
    const auto fraction = static_cast<std::uint32_t>(scaled - whole * tenTo<decimals>);
    if (whole < (signed_ ? withSign : withoutSign)) {
      const SmallNumber number = wholeParts[whole];
      const std::uint64_t word =
          (blanksBelow<pointColumn - 3> | moved<pointColumn - 3>(number.text) |
           std::uint64_t{'.'} << (8 * pointColumn) |
           std::uint64_t{fewDigits<decimals>(fraction)} << (8 * (pointColumn + 1))) ^
          signChange(moved<pointColumn - 3>(number.signColumn), sign);
      std::memcpy(out, &word, sizeof word);
      return true;
    }
  }
  const std::uint64_t digits = eightDigits(scaled);
  // A whole part of zero shows no digit (".50"), except with no decimals.
  const int zeros = zeroDigits(digits, 8 - decimals - (decimals == 0 ? 1 : 0));
  if (8 - zeros + 1 + (signed_ ? 1 : 0) > width) return false;
  // Fraction digit j of the eight goes to column j + width - 8, whole digit
  // j one column further left, before the point.
  using Word = WordOf<width>;
  constexpr Word fraction = decimals == 0 ? 0 : Word{~std::uint64_t{0} << (8 * (8 - decimals))};
  constexpr Word point = Word{0xFF} << (8 * pointColumn);
  const Word whole = Word{~std::uint64_t{0} << (8 * zeros)} & ~fraction;
  const Word text = Word{digits + 0x3030303030303030};
  const Word mask = movedWord<width - 8>(fraction) | movedWord<width - 9>(whole) | point;
  const Word field = (blanksOf<Word> & ~mask) | movedWord<width - 8>(text & fraction) |
                     movedWord<width - 9>(text & whole) | Word{'.'} << (8 * pointColumn);
  const Word signColumn = movedWord<-1>(mask) & ~mask;
  const Word signs =
      signColumn &
      (Word{static_cast<std::uint64_t>(static_cast<unsigned char>(sign ^ ' ')) * eachByte} *
       (sizeof(Word) == 8 ? Word{1} : (Word{1} << 64 | Word{1})));
  const Word word = field ^ signs;
  std::memcpy(out, &word, sizeof word);
  return true;
}

// The magnitude (finite, not negative) times 10^decimals, rounded half-even
// exactly, when that is below 10^8: the magnitude is m * 2^-shift with m of
// 53 bits, so the scaled value is m * 10^decimals (at most 80 bits) shifted
// right by shift.
template <int decimals>
[[gnu::always_inline]] inline bool scaledOfDouble(double magnitude, std::uint32_t& scaled) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biasedExponent = static_cast<int>(bits >> 52);
  if (biasedExponent == 0) {
    // Zero, or a subnormal (the general writer's).
    scaled = 0;
    return bits == 0;
  }
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = 1075 - biasedExponent;
  if (shift <= 0) return false;
  if (shift >= 100) {
    scaled = 0;  // below 2^-47 times 10^8: less than half a unit
    return true;
  }
  const Uint128 product = static_cast<Uint128>(mantissa) * tenTo<decimals>;
  const Uint128 quotient = product >> shift;
  const Uint128 remainder = product - (quotient << shift);
  const Uint128 half = Uint128{1} << (shift - 1);
  const Uint128 rounded =
      quotient + ((remainder > half || (remainder == half && (quotient & 1) != 0)) ? 1 : 0);
  if (rounded >= tenTo<8>) return false;
  scaled = static_cast<std::uint32_t>(rounded);
  return true;
}

}  // namespace fieldformat

// Fw.d of a single-precision value, as formatFixed.
template <int width, int decimals, bool plus>
[[gnu::always_inline]] inline char* formatFixedOf(char* out, float value) {
  using namespace fieldformat;
  if constexpr (width >= 2 && width <= 16 && decimals <= width - 2 && decimals <= 8) {
    // The exact value times 10^d is exact in double (24 significant bits
    // times at most 19), and below 2^52 adding and taking away 2^52 rounds it
    // half-even to a whole number.
    constexpr auto scale = static_cast<double>(tenTo<decimals>);
    constexpr double twoTo52 = 4503599627370496.0;
    const double product = std::fabs(static_cast<double>(value)) * scale;
    // Below 10^(width - 1), and below 10^8, the digits fit in the word.
    constexpr double bound = static_cast<double>(tenTo<(width - 1 < 8 ? width - 1 : 8)>);
    if (product < bound) {
      const auto scaled = static_cast<std::uint32_t>((product + twoTo52) - twoTo52);
      if (scaled < tenTo<8> &&
          fixedOfScaled<width, decimals, plus>(out, scaled, value < 0 && scaled != 0)) {
        return out + width;
      }
    }
  }
  return formatFixed(out, static_cast<double>(value), width, decimals, plus);
}

// Fw.d of a double-precision value, as formatFixed.
template <int width, int decimals, bool plus>
[[gnu::always_inline]] inline char* formatFixedOf(char* out, double value) {
  using namespace fieldformat;
  if constexpr (width >= 2 && width <= 16 && decimals <= width - 2 && decimals <= 8) {
    const double magnitude = std::fabs(value);
    std::uint32_t scaled = 0;
    // Not a number and infinities fail the comparison.
    if (magnitude < 1e8 && scaledOfDouble<decimals>(magnitude, scaled) &&
        fixedOfScaled<width, decimals, plus>(out, scaled, value < 0 && scaled != 0)) {
      return out + width;
    }
  }
  return formatFixed(out, value, width, decimals, plus);
}

// Aw: value right-aligned in width characters when shorter, else its first
// width characters. Gives the end.
inline char* formatChars(char* at, std::string_view value, std::size_t width) {
  if (value.size() >= width) {
    std::memcpy(at, value.data(), width);
    return at + width;
  }
  const std::size_t blanks = width - value.size();
  std::memset(at, ' ', blanks);
  std::memcpy(at + blanks, value.data(), value.size());
  return at + width;
}

}  // namespace vesk
