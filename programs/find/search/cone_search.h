#pragma once

#include <vector>

#include "find/search/find_catalogue.h"
#include "find/search/search_query.h"
#include "find/search/star_search.h"

namespace vesk {

// The pieces of a box that holds the cone of radius radiusDeg around raDeg,
// decDeg (degrees): declinations decDeg +- radius, right ascensions raDeg +-
// asin(sin radius / cos decDeg), split in two across right ascension 0, and
// the whole circle when the cone holds a pole. Each limit lies one record
// unit further out than that, so that rounding loses no star on the edge;
// which stars are within the radius is the caller's test.
std::vector<ScanPiece> planCone(double raDeg, double decDeg, double radiusDeg);

// The stars within the radius of the centre that query describes (the
// distance worked out by ERFA; a star exactly on the circle is inside), those
// brighter than the magnitude limit when there is one, each once, in no
// particular order.
std::vector<FoundStar> findCone(const SearchQuery& options, const FindCatalogue& catalogue);

}  // namespace vesk
