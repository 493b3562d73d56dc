#pragma once

#include "tablein/target_table.h"

namespace vesk {

// Reads the target list with the tables' reader (lib/tablein), the rows'
// values worked out on up to threads threads. What the reading noted (the
// columns it found on its own, lines passed over, every right ascension
// below 24) goes to the error stream, a line each: "vesk-find: FILE: ...".
// A list that cannot be read ends the run with one line on the error
// stream, "vesk-find: FILE: " and what is wrong (the line or row, the
// column, the problem in words), and the failure's status: 1, or 2 when the
// command line must say a unit the file does not give.
TargetTable readTargets(const TargetSource& source, int threads = 1);

}  // namespace vesk
