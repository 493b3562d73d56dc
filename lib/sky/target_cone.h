#pragma once

#include <cstdint>

namespace vesk {

// A target of a cross-match: a cone of its own, as a target list's row gives
// it and as the cross-match takes it.
struct Target {
  double raDeg;
  double decDeg;
  double radiusDeg;  // above 0, at most 180
  std::int64_t row;  // the caller's number for it (vesk-find: its data row in the list, from 1)
};

}  // namespace vesk
