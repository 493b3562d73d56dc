#pragma once

#include "find/crossmatch/target_list.h"

namespace vesk {

// Reads the targets of a CSV or TSV file (the source's format) with the CSV
// reader of vesk-mkcat: a header line of column names, then one target a
// record; blank lines are passed over. A path of "-" is standard input. The
// values are worked out on up to threads threads. The run ends as
// readTargets says, naming the line.
TargetList readCsvTargets(const TargetSource& source, int threads = 1);

}  // namespace vesk
