#pragma once

#include <cstdint>

#include "format/catalogue_format.h"

namespace vesk {

// The inclusive limits of a box, in record units.
struct Box {
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int32_t spdLow;
  std::int32_t spdHigh;
};

// How records are passed over: the best way the processor allows, or one of
// the two ways in particular (for tests).
enum class SkipMethod { best, plain, shuffled };

// Passes over records that need no look, for one box.
class RecordSkipper {
 public:
  explicit RecordSkipper(const Box& box, SkipMethod method = SkipMethod::best);

  // Gives the first record of stars (words still in disk order) from i on
  // that may lie in the box or past its end, looking at records four at a
  // time as the scan would one by one: every record before the result lies
  // before raLow, or outside the declination limits without being past
  // raHigh. The result is i plus a multiple of 4, and a group of four that
  // holds a record needing a look is not passed over; fewer than four records
  // at the end are left to the caller. The records stay as they are.
  std::int64_t firstToLookAt(const StarRecord* stars, std::int64_t i, std::int64_t n) const;

 private:
  Box box_;
  bool shuffles_;
};

}  // namespace vesk
