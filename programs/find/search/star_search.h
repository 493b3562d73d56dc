#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "find/search/find_catalogue.h"
#include "find/search/found_star.h"

// The reading of a search's stars from the catalogue, whatever its shape.

namespace vesk {

// One zone band and one segment of right ascension: the records of the
// zone's star file with ra from raStart to raEnd and declination from decLow
// to decHigh (degrees; all limits inclusive once cut to record units, as the
// catalogue scan cuts them).
struct ScanPiece {
  std::int32_t zoneIndex;  // 0 to 23
  double raStart;
  double raEnd;
  double decLow;
  double decHigh;
};

// Decides whether a star that a piece holds is listed; fills its distance
// and position angle on the way.
using StarTest = std::function<bool(FoundStar&)>;

// Reads every piece from the catalogue and gives the stars that keep
// accepts, piece by piece in the order of pieces and in file order within a
// piece. The zones are read disk by disk (those that need no disk first,
// then each disk in the order the pieces first need it), each disk asked for
// once, and each zone's table loaded once. Ends the run, as FindCatalogue
// does, when the catalogue cannot be read.
std::vector<FoundStar> gatherStars(const FindCatalogue& catalogue,
                                   const std::vector<ScanPiece>& pieces, const StarTest& keep);

}  // namespace vesk
