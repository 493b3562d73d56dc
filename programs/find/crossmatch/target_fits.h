#pragma once

#include "find/crossmatch/target_list.h"

namespace vesk {

// Reads the targets of a FITS file's first table (a binary or an ASCII
// table extension), with cfitsio. The file name is taken as it stands, not
// as cfitsio's extended file-name syntax. A column of numbers holds degrees
// (a radius: arcseconds) unless its unit (TUNITn) says otherwise: "h" or
// "hourangle" for a right ascension in hours, "arcmin" or "deg" for a
// radius; another unit is an error. A column of texts is read as a CSV
// cell is. A null or a NaN is an empty value. The run ends as readTargets
// says, naming the row ("row 7") and the column.
TargetList readFitsTargets(const TargetSource& source);

}  // namespace vesk
