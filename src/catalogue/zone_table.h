#pragma once

#include <cstdint>

#include "query/run_state.h"
#include "textfields/in_stream.h"

namespace vesk {

// The first half of a zone scan call. Opens vesk.cfg (returned still open)
// and reads the catalogue directory from its first line; when zone differs
// from loadedZone, searches the entries for the zone's accelerator file
// 'zoneNNNN.acc' (all 80 characters compared), requests its disk on the
// console when its disk number is above 0 (then waits for a line of standard
// input), reads the 96 lines of the accelerator file into accFirst and
// accCount, sets loadedZone and leaves the accelerator file's path in lb.
// Gives whether the zone was loaded by this call (lb then holds the
// accelerator file's path, else the star file's). Ends the run on every
// failure.
bool loadZoneTable(RunState& run, std::int32_t zone, InStream& configuration);

}  // namespace vesk
