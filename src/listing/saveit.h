#pragma once

#include <cstdint>

#include "query/run_state.h"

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

// Closes the listing file when one is open: it then holds exactly the lines
// of this run when at least one was written, and is left as it was otherwise.
void closeListing(RunState& run);

}  // namespace vesk
