#include "text/decimal_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace vesk {

double nearestDouble(std::string_view digits, std::int64_t power) {
  if (digits.empty()) return 0.0;
  // Far beyond either end of the range; keeps the exponent text short.
  power = std::clamp<std::int64_t>(power, -1000000, 1000000);
  const std::string text = std::string(digits) + 'e' + std::to_string(power);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars rounds correctly but leaves its result alone out of range:
  // the digits have no leading zero, so their value is at least 1 exactly
  // when this sum is positive.
  if (result.ec == std::errc::result_out_of_range) {
    return power + static_cast<std::int64_t>(digits.size()) > 0 ? HUGE_VAL : 0.0;
  }
  return value;
}

}  // namespace vesk
