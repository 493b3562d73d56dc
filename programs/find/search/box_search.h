#pragma once

#include <vector>

#include "find/search/find_catalogue.h"
#include "find/search/search_query.h"
#include "find/search/star_search.h"

namespace vesk {

// The pieces of the box that vesk searches for a centre alpha (hours), delta
// (degrees) and a half-size (degrees), in vesk's order: zone band by zone
// band (increasing), segment by segment, exactly as vesk's planner makes
// them, so that the limits are the same bits. delta may be a pole, which
// vesk refuses: the box is then the polar cap, every right ascension and the
// bands that the planner's rule gives for delta - size to delta + size.
// Needs 0 <= alpha < 24, -90 <= delta <= 90 and size > 0.
std::vector<ScanPiece> planBox(double alpha, double delta, double size);

// The stars of the box that options describe (centre, half-size), those
// brighter than the magnitude limit when there is one, in vesk's order;
// distances and position angles from the centre.
std::vector<FoundStar> findBox(const SearchQuery& options, const FindCatalogue& catalogue);

}  // namespace vesk
