#pragma once

#include <string>
#include <vector>

#include "find_options.h"
#include "table_meta.h"

namespace vesk {

// The entries that describe a search, in this order (name, FITS keyword):
// program (PROGRAM) "vesk-find", version (VERSION) "1.3"; shape (SHAPE)
// "cone" or "box"; centre_ra (RA_CENT) and centre_dec (DEC_CENT) in degrees;
// radius (RADIUS) of a cone or half_size (HALFSIZE) of a box, degrees;
// mag_limit (MAGLIMIT), only when there is one; band (BAND); sort (SORT):
// the key, or "catalogue" for the order found; max_rows (MAXROWS), only
// when given; catalogue (CATALOG): the catalogue directory as an absolute
// path with every link resolved (as given when that cannot be done).
std::vector<MetaEntry> queryMeta(const FindOptions& options);

}  // namespace vesk
