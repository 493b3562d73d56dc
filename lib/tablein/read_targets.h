#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tablein/table_failure.h"
#include "tablein/target_table.h"

// A target list read whole, in any format a table comes in.

namespace vesk {

struct TargetRead {
  std::optional<TargetTable> table;     // the targets, when they could be read
  std::optional<TableFailure> failure;  // why not
  // Lines for the error stream, each without the file's name: the columns
  // found on their own ("the right ascension from column RAJ2000, by its
  // UCD pos.eq.ra;meta.main"), what was passed over, and the warning that
  // every right ascension, read in degrees for want of a unit, is below 24.
  std::vector<std::string> notes;
};

// Reads the target list. Its columns: those the source names, each found
// by its header name (the exact name, else the only one in another case);
// the position's, when not named, by UCD or usual name. A file that cannot
// be read, a column that is not there (or two that could be the position),
// a unit no value can be in, or a row that cannot be read is a failure:
// the file's line (a binary table's row) and the column, and what is wrong
// in words ("line 7, column dec: '95' is out of range (...)"). With
// skipBadRows a bad row is passed over and counted instead, its data row
// number its own, so the targets after it keep theirs; a record the table
// cannot be read past (one too long, a quote that runs to the end) is a
// failure all the same. A radius without a unit, where neither the column
// nor the source gives one, is a failure of status 2, the table read no
// further. The values are worked out on the threads run gives; what is read
// does not depend on their number.
TargetRead readTargetTable(const TargetSource& source, const ParallelRun& run = {});

}  // namespace vesk
