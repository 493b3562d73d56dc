#pragma once

#include <cstdint>

#include "query/run_state.h"

namespace vesk {

// The bins of a segment and the records they hold, from the loaded table.
struct BinSelection {
  std::int32_t binFirst;      // 1 to 96
  std::int32_t binLast;       // 1 to 96
  std::int64_t recordBase;    // records ahead of the first one read
  std::int64_t totalRecords;  // records of bins binFirst to binLast; may be
                              // negative for a damaged table
};

// binFirst and binLast are trunc(ra / 3.75) + 1 of raStart and raEnd
// (degrees), limited to 1..96; a value on a bin boundary belongs to the bin
// above it.
BinSelection selectBins(const QueryState& query, double raStart, double raEnd);

// The second half of a zone scan call: the star file path in lb (derived from
// the accelerator file's path when the zone has just been loaded), then the
// selected records read chunk by chunk and every one inside the box handed to
// saveit. Ends the run when the star file cannot be opened, positioned or
// read in full.
void scanStars(RunState& run, bool justLoaded, double raStart, double raEnd, double decLow,
               double decHigh);

}  // namespace vesk
