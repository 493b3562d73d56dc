#pragma once

#include "text/run_end.h"
#include "vesk/run_state.h"

namespace vesk {

// The run: banner on the console, query input, planning, the zone scan for
// every band (outer) and segment (inner), and the closing of the listing.
// Returns after a complete listing; every early end throws RunEnd. A single
// argument "--help" or "--version" ends the run at once with the usage text
// or "vesk 1.3" on standard output and exit status 0, without the banner.
void square(RunState& run);

// The end of every run, complete or early: writes out and closes the listing
// file, writes the end's text to its channel after standard output has been
// written out, and gives the exit status. A failed write turns the end into
// " Fatal Error Writing " with exit status 1.
int finishRun(RunState& run, RunEnd end);

// The whole run: square, then finishRun with however it ended. When memory
// runs out, the lines listed so far are written out and the run ends with
// "vesk: out of memory" on the error stream and exit status 1. Gives the
// exit status.
int runToEnd(RunState& run);

// Ends a run that ran out of memory: the line on the error stream, written
// without taking memory; gives the exit status, 1.
int outOfMemory();

}  // namespace vesk
