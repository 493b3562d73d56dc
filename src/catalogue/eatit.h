#pragma once

#include <cstdint>

#include "query/run_state.h"

namespace vesk {

// The zone scan, called once for every zone band and right-ascension segment.
// Opens vesk.cfg and reads its first value (the catalogue directory) on every
// call; when zone differs from loadedZone, finds the zone's entry, asks for
// its disk when the entry's disk number is above 0, and loads the zone's
// accelerator table. Then reads the records of the bins the segment touches
// from the zone's star file, chunk by chunk into the star buffer, and hands
// every record inside the box (raStart to raEnd, decLow to decHigh, degrees,
// all limits inclusive) to saveit; the first record past raEnd ends the call.
// Every failure ends the run: a " Cannot Open or Read file: " or " Fatal Error
// Accessing " line on standard output with exit status 1, or the
// unrecoverable diagnostic of a read.
void eatit(RunState& run, double raStart, double raEnd, std::int32_t zone, double decLow,
           double decHigh);

}  // namespace vesk
