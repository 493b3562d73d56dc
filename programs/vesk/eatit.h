#pragma once

#include <cstdint>

#include "catalogue/magnitude_filter.h"
#include "text/in_stream.h"
#include "vesk/run_state.h"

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
// unrecoverable diagnostic of a read. prefilter, when given, is the
// magnitude filter of the run's limit for the sexagesimal listing: the stars
// that it does not list are then not handed to saveit at all, except while
// the listing-file question is still to come (which the first star inside
// the box brings, listed or not).
void eatit(RunState& run, double raStart, double raEnd, std::int32_t zone, double decLow,
           double decHigh, const MagnitudeFilter* prefilter = nullptr);

// The first half of eatit: opens vesk.cfg into configuration (left open for
// the scan), reads the catalogue directory and, when zone differs from
// loadedZone, finds the zone's entry, asks for its disk, loads its table and
// sets loadedZone and lb, the star file's path. Ends the run as eatit does.
void openZone(RunState& run, std::int32_t zone, InStream& configuration);

}  // namespace vesk
