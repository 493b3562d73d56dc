#pragma once

#include <memory>

#include "tablein/input_bytes.h"
#include "tablein/table_reader.h"

// FITS tables, read with cfitsio once fits_check has passed every header up
// to the first table: a binary or an ASCII table extension, its columns'
// TTYPEn, TUNITn, TCOMMn and TUCDn. A file is opened by its name (not
// cfitsio's extended syntax); standard input and a gzip-compressed file are
// read into memory first, up to the limit. Cells: numbers (a NaN or a TNULL
// value null, an infinity kept), texts (blanks at their end dropped, an empty
// one null), logical values as 1 or 0; an array of numbers is a text of its
// values apart by blanks; arrays of varying length, complex values and bits
// are null, and a note says so.

namespace vesk {

OpenedTable openFitsTable(const TableSource& source, std::unique_ptr<InputBytes> input);

}  // namespace vesk
