#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// The decimal digits (no leading zero) times ten to power, as the nearest
// double; 0 for no digits. Beyond the range of doubles the value is an
// infinity or a zero.
double nearestDouble(std::string_view digits, std::int64_t power);

}  // namespace vesk
