#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/catalogue_format.h"

// A star's values as exact numbers, from its record alone: what every table
// and every tool shows of a star.

namespace vesk {

// The right ascension and declination of a record in degrees.
double raDegreesOf(const StarRecord& record);
double decDegreesOf(const StarRecord& record);

// A position in catalogue units as degrees with seven decimals, which tell
// apart every 0.01 arcsecond: units x 10^7 / 360000 rounded, never half way.
std::string degreesText(std::int64_t units);

// A magnitude's digit group (tenths of a magnitude), nothing for the groups
// that mean a missing magnitude: 000 and 990 to 999.
std::optional<int> redTenths(std::int32_t magWord);
std::optional<int> blueTenths(std::int32_t magWord);

// The combined magnitude in eightieths of a magnitude: 5 red + 3 blue (each
// in tenths) when both are present, which is 80 x (red + 0.375 (blue -
// red)); 8 x the one present; nothing when neither is. Exact, so sorting
// and limits need no rounding.
std::optional<int> combinedEightieths(std::int32_t magWord);

}  // namespace vesk
