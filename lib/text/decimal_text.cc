/*
 * Reads a decimal number as digits and a power of ten, and scales and rounds it by working on
 * those digits. parseDecimal strips leading zeros and folds the point into the power; roundScaled
 * relies on that form to count the digits before the point.
 */
#include "text/decimal_text.h"

#include <algorithm>

namespace vesk {

namespace {

// Also keeps the exponent sum in parseDecimal far from overflow, however many digits are given.
constexpr std::int64_t powerCap = 1000000;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// digits (a decimal numeral) times a small multiplier, as a numeral.
std::string multiplied(const std::string& digits, int multiplier) {
  // A multiplier up to 1000 adds at most three digits, so four spare places are enough. "25" times
  // 60 leaves 0 carry 30, then 0 carry 15, then 5 and 1: "1500".
  std::string product(digits.size() + 4, '0');
  int carry = 0;
  std::size_t out = product.size();
  for (std::size_t i = digits.size(); i-- > 0;) {
    const int step = (digits[i] - '0') * multiplier + carry;
    product[--out] = static_cast<char>('0' + step % 10);
    carry = step / 10;
  }
  while (carry > 0) {
    product[--out] = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  product.erase(0, out);
  return product;
}

}  // namespace

std::optional<DecimalText> parseDecimal(std::string_view text) {
  DecimalText number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  std::string mantissa;
  std::int64_t fractionDigits = 0;
  bool sawDigit = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    sawDigit = true;
    mantissa.push_back(text[i]);
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      sawDigit = true;
      mantissa.push_back(text[i]);
      ++fractionDigits;
    }
  }
  if (!sawDigit) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), powerCap);
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  const std::size_t firstSignificant = mantissa.find_first_not_of('0');
  if (firstSignificant != std::string::npos) {
    number.digits = mantissa.substr(firstSignificant);
    // "-12.50e1" has mantissa "1250", two fraction digits and exponent 1, so the power is -1. A
    // zero skips this and keeps empty digits.
    number.power = std::clamp(exponent - fractionDigits, -powerCap, powerCap);
  }
  return number;
}

Rounded roundScaled(const DecimalText& number, int multiplier, int shift, std::int64_t limit) {
  if (number.digits.empty() || multiplier == 0) return {};
  const std::string product = multiplied(number.digits, multiplier);
  const std::int64_t power = number.power + shift;
  // The digits before the decimal point; zero or less means the value is below 1.
  const std::int64_t integerDigits = static_cast<std::int64_t>(product.size()) + power;
  const Rounded saturated{number.negative ? -limit : limit, true};
  // Eighteen digits still fit a signed 64-bit integer after the round-up.
  if (integerDigits > 18) return saturated;

  std::int64_t magnitude = 0;
  bool roundUp = false;
  if (power >= 0) {
    for (const char c : product) magnitude = magnitude * 10 + (c - '0');
    // Runs at most 17 times, since power is then less than integerDigits.
    for (std::int64_t p = 0; p < power; ++p) magnitude *= 10;
  } else {
    // 4.35 with shift 1 is "435" at power -1: split is 2, magnitude 43 and the first dropped digit
    // 5, giving 44. For -4.35 nothing follows the 5, so it gives -43.
    const std::size_t split = integerDigits > 0 ? static_cast<std::size_t>(integerDigits) : 0;
    for (std::size_t k = 0; k < split; ++k) magnitude = magnitude * 10 + (product[k] - '0');
    // The dropped digits: zeros ahead of the product when it lies wholly
    // below the point, then what is left of the product.
    const char firstDropped = integerDigits < 0 ? '0' : product[split];
    const bool moreAfterFirst =
        integerDigits < 0 ? true : product.find_first_not_of('0', split + 1) != std::string::npos;
    if (number.negative) {
      // Toward plus infinity: a negative value's magnitude goes up only past
      // the half.
      roundUp = firstDropped > '5' || (firstDropped == '5' && moreAfterFirst);
    } else {
      roundUp = firstDropped >= '5';
    }
  }
  if (roundUp) ++magnitude;
  // Tested after rounding, which can itself pass the limit: 99.5 with limit 99 rounds to 100 and
  // saturates.
  if (magnitude > limit) return saturated;
  return {number.negative ? -magnitude : magnitude, false};
}

}  // namespace vesk
