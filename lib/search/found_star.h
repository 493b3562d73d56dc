#pragma once

#include <cstdint>

#include "catalogue/catalogue_format.h"

namespace vesk {

// A star as a search finds it.
struct FoundStar {
  StarRecord record;          // host order
  std::int32_t zoneIndex;     // 0 to 23
  std::int64_t recordNumber;  // in its zone's star file, from 1
  double distArcsec;          // from the search centre
  double paDeg;               // east of north, 0 <= pa < 360
};

// zone index x 1,000,000,000 + record number.
constexpr std::int64_t starId(const FoundStar& star) {
  return static_cast<std::int64_t>(star.zoneIndex) * 1000000000 + star.recordNumber;
}

}  // namespace vesk
