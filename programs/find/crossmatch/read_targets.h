#pragma once

#include "find/crossmatch/target_list.h"

namespace vesk {

// Reads the target list. A file that cannot be read, a column that the
// header does not have, or a row that cannot be read ends the run with
// status 1 and one line on the error stream: "vesk-find: ", the file, the
// line (a FITS table: the row) and the column, and what is wrong with it in
// words. With skipBadRows a bad row is passed over and counted instead;
// its data row number stays its own, so the targets after it keep theirs.
// The rows' values are worked out on up to threads threads; what is read
// does not depend on their number.
TargetList readTargets(const TargetSource& source, int threads = 1);

}  // namespace vesk
