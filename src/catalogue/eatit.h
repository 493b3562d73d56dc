#pragma once

#include <cstdint>

#include "query/run_state.h"

namespace vesk {

// Scans zone for one right-ascension segment and lists every star in the box.
void eatit(RunState& run, double raStart, double raEnd, std::int32_t zone, double decLow,
           double decHigh);

}  // namespace vesk
