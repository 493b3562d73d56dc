#include "find/search/cone_search.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sky/separation.h"

namespace vesk {

namespace {

constexpr double unitDeg = 1.0 / unitsPerDegree;

struct Segment {
  double start;
  double end;
};

}  // namespace

std::vector<ScanPiece> planCone(double raDeg, double decDeg, double radiusDeg) {
  const double d1 = std::max(-90.0, decDeg - radiusDeg - unitDeg);
  const double d2 = std::min(90.0, decDeg + radiusDeg + unitDeg);
  const bool holdsPole = decDeg + radiusDeg >= 90.0 || decDeg - radiusDeg <= -90.0;
  double halfWidthDeg = 180.0;
  if (!holdsPole) {
    constexpr double radPerDeg = std::numbers::pi / 180;
    // Below 90 - |dec| the radius's sine stays below the declination's
    // cosine; the clip guards the last bit.
    const double ratio =
        std::min(1.0, std::sin(radiusDeg * radPerDeg) / std::cos(decDeg * radPerDeg));
    halfWidthDeg = std::asin(ratio) / radPerDeg + unitDeg;
  }
  const double start = raDeg - halfWidthDeg;
  const double end = raDeg + halfWidthDeg;
  std::vector<Segment> segments;
  if (halfWidthDeg >= 180.0) {
    segments.push_back({0.0, 360.0});
  } else if (start < 0.0) {
    segments.push_back({0.0, end});
    segments.push_back({start + 360.0, 360.0});
  } else if (end >= 360.0) {
    segments.push_back({0.0, end - 360.0});
    segments.push_back({start, 360.0});
  } else {
    segments.push_back({start, end});
  }

  std::vector<ScanPiece> pieces;
  const auto zoneIndex = [](double declinationDeg) {
    return static_cast<int>(std::clamp((declinationDeg + 90.0) / zoneHeightDeg, 0.0,
                                       static_cast<double>(zoneCount - 1)));
  };
  for (int k = zoneIndex(d1); k <= zoneIndex(d2); ++k) {
    const double lowDeg = zoneHeightDeg * k - 90.0;
    for (const Segment& segment : segments) {
      pieces.push_back({k, segment.start, segment.end, std::max(d1, lowDeg),
                        std::min(d2, lowDeg + zoneHeightDeg)});
    }
  }
  return pieces;
}

std::vector<FoundStar> findCone(const SearchQuery& options, const FindCatalogue& catalogue) {
  const std::vector<ScanPiece> pieces = planCone(options.raDeg, options.decDeg, options.sizeDeg);
  const double radiusArcsec = options.sizeDeg * 3600;
  const auto keep = [&options, radiusArcsec](FoundStar& star) {
    const Separation separation = separationFrom(options.raDeg, options.decDeg, star.record);
    if (!(separation.distArcsec <= radiusArcsec)) return false;
    if (options.magLimit && !brighterThan(star.record, options.band, *options.magLimit)) {
      return false;
    }
    star.distArcsec = separation.distArcsec;
    star.paDeg = separation.paDeg;
    return true;
  };
  std::vector<FoundStar> stars = gatherStars(catalogue, pieces, keep);
  // Two segments can meet in one record unit; a star there is found twice.
  std::sort(stars.begin(), stars.end(),
            [](const FoundStar& a, const FoundStar& b) { return starId(a) < starId(b); });
  stars.erase(
      std::unique(stars.begin(), stars.end(),
                  [](const FoundStar& a, const FoundStar& b) { return starId(a) == starId(b); }),
      stars.end());
  return stars;
}

}  // namespace vesk
