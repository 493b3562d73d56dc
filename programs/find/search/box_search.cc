#include "find/search/box_search.h"

#include <algorithm>

#include "catalogue/star_buffer.h"
#include "sky/corner.h"
#include "sky/separation.h"

namespace vesk {

std::vector<ScanPiece> planBox(double alpha, double delta, double size) {
  std::vector<ScanPiece> pieces;
  RegionPlan query;
  if (corner(query, alpha, delta, size) == PlanStatus::ok) {
    for (int i = 0; i < query.bandCount; ++i) {
      const auto band = static_cast<std::size_t>(i);
      for (int j = 0; j < query.segmentCount; ++j) {
        const auto segment = static_cast<std::size_t>(j);
        pieces.push_back({*zoneIndexOf(query.zoneNumber[band]), query.raStart[segment],
                          query.raEnd[segment], query.decLow[band], query.decHigh[band]});
      }
    }
    return pieces;
  }
  // A pole. The planner's half-width in right ascension there is the whole
  // circle for every half-size above 6.5 arcseconds; the cap is that for
  // every half-size. The bands follow the planner's rule: zone indices cut
  // toward zero while still doubles and clipped to 0..23, each band the
  // range clipped to its zone.
  const double d1 = delta - size;
  const double d2 = delta + size;
  const auto zoneIndex = [](double declinationDeg) {
    return static_cast<int>(std::clamp((declinationDeg + 90.0) / zoneHeightDeg, 0.0,
                                       static_cast<double>(zoneCount - 1)));
  };
  for (int k = zoneIndex(d1); k <= zoneIndex(d2); ++k) {
    const double lowDeg = zoneHeightDeg * k - 90.0;
    pieces.push_back({k, 0.0, 360.0, std::max(d1, lowDeg), std::min(d2, lowDeg + zoneHeightDeg)});
  }
  return pieces;
}

std::vector<FoundStar> findBox(const SearchQuery& options, const FindCatalogue& catalogue) {
  const std::vector<ScanPiece> pieces = planBox(options.raHours, options.decDeg, options.sizeDeg);
  const auto keep = [&options](FoundStar& star) {
    if (options.magLimit && !brighterThan(star.record, options.band, *options.magLimit)) {
      return false;
    }
    const Separation separation = separationFrom(options.raDeg, options.decDeg, star.record);
    star.distArcsec = separation.distArcsec;
    star.paDeg = separation.paDeg;
    return true;
  };
  return gatherStars(catalogue, pieces, keep);
}

}  // namespace vesk
