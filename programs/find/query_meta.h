#pragma once

#include <string>
#include <vector>

#include "find/find_options.h"
#include "table/table_meta.h"

namespace vesk {

// The entries that describe a search, in this order (name, FITS keyword):
// program (PROGRAM) "vesk-find", version (VERSION) "1.3"; shape (SHAPE)
// "cone" or "box"; centre_ra (RA_CENT) and centre_dec (DEC_CENT) in degrees;
// radius (RADIUS) of a cone or half_size (HALFSIZE) of a box, degrees;
// mag_limit (MAGLIMIT), only when there is one; band (BAND); sort (SORT):
// the key, or "catalogue" for the order found; max_rows (MAXROWS), only
// when given; catalogue (CATALOG): the catalogue directory as an absolute
// path with every link resolved (as given when that cannot be done).
// A cross-match has in place of the centre and size: shape "crossmatch";
// targets (TARGETS), the target list's path resolved as the catalogue's
// ("standard input" for "-"); ra_column (RA_COL) and dec_column (DEC_COL);
// name_column (NAME_COL) and radius_column (RAD_COL) when given; radius
// (RADIUS) when --radius is given; nearest (NEAREST) and unmatched
// (UNMATCH), "yes" or "no"; its sort is "target". crossMatchTable adds
// target_count (NTARGETS), the targets read, and with --skip-bad-rows
// bad_rows (BADROWS), the rows passed over.
std::vector<MetaEntry> queryMeta(const FindOptions& options);

}  // namespace vesk
