#pragma once

#include <vector>

#include "find/search/find_catalogue.h"
#include "search/found_star.h"
#include "search/search_plan.h"
#include "search/search_query.h"

// The cone search under the names the cross-match and its tests use until
// they run on the search library's batches.

namespace vesk {

// The stars within the radius of the centre that query describes, those
// brighter than the magnitude limit when there is one, each once, in the
// catalogue's order, with their distances and position angles: the library's
// search, whose failure ends the run.
std::vector<FoundStar> findCone(const SearchQuery& query, const FindCatalogue& catalogue);

}  // namespace vesk
