#pragma once

#include <cstdint>

#include "vesk/run_state.h"

namespace vesk {

// Lists a star record (host order). In dialogue mode the
// first call asks for the listing file's name before anything else, until a
// file opens; end of input there ends the run with exit status 0. Style digit
// "1": a full, XB or XR line when the star's magnitudes are present and below
// maglim (strictly), numbered with nsav, to the listing file in dialogue mode
// and to standard output otherwise. Style digit "0": every star gets a line on
// standard output, the compact one (style letter "S") or the plain one, which
// is numbered. A failed write ends the run with exit status 1.
void saveit(RunState& run, const StarRecord& star);

// Lists the stars of records in order, as saveit does for each in turn: the
// same question, lines, numbers and failures. allListed tells that each of
// them gives a line (a magnitude filter of the run's limit has passed them
// all), which spares telling it again. A long run of stars is formatted on
// other threads where the process may use more than one core, while this
// thread writes the lines out in order; when no thread can be started, this
// thread formats them too.
void listStars(RunState& run, const HeldRecord* records, std::int64_t count,
               bool allListed = false);

// Closes the listing file when one is open: it then holds exactly the lines
// of this run when at least one was written, and is left as it was otherwise.
void closeListing(RunState& run);

}  // namespace vesk
