#pragma once

#include <cstdint>

#include "catalogue/catalogue_format.h"
#include "catalogue/star_buffer.h"
#include "sky/corner.h"

namespace vesk {

// The style digit ('1' sexagesimal listing, '0' decimal lines) and the style
// letter ('R', 'B', 'V', or 'S' for the compact decimal line).
struct StyleCode {
  char digit = '1';
  char letter = 'R';
};

// What more than one routine of a run touches: the plan (raStart, raEnd,
// decLow, decHigh, segmentCount, bandCount, zoneNumber, as the planner fills
// them), the loaded accelerator table, the star buffer and the listing
// counter.
struct QueryState : RegionPlan {
  AcceleratorTable table;  // of the loaded zone
  std::int32_t loadedZone = -1;
  StarBuffer stars;  // a piece of a chunk and the records held back of it
  std::int32_t nsav = 0;
};

}  // namespace vesk
