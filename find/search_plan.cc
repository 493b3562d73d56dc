#include "search_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "query/corner.h"
#include "query/query_state.h"

namespace vesk {

namespace {

constexpr double zoneHeightDeg = 7.5;
constexpr int lastZoneIndex = 23;
constexpr double unitDeg = 1.0 / 360000;

struct Segment {
  double start;
  double end;
};

// The zone bands of the declinations d1 to d2, as vesk's planner makes
// them: the zone indices cut toward zero while still doubles and clipped to
// 0..23, each band the range clipped to its zone.
void addBands(std::vector<ScanPiece>& pieces, double d1, double d2,
              const std::vector<Segment>& segments) {
  const auto zoneIndex = [](double declinationDeg) {
    return static_cast<std::int32_t>(
        std::clamp((declinationDeg + 90.0) / zoneHeightDeg, 0.0, double{lastZoneIndex}));
  };
  for (std::int32_t k = zoneIndex(d1); k <= zoneIndex(d2); ++k) {
    const double lowDeg = zoneHeightDeg * k - 90.0;
    const double highDeg = lowDeg + zoneHeightDeg;
    for (const Segment& segment : segments) {
      pieces.push_back(
          {k, segment.start, segment.end, std::max(d1, lowDeg), std::min(d2, highDeg)});
    }
  }
}

}  // namespace

std::vector<ScanPiece> planBox(double alpha, double delta, double size) {
  std::vector<ScanPiece> pieces;
  if (delta > -90.0 && delta < 90.0) {
    QueryState query;
    corner(query, alpha, delta, size);
    for (int i = 0; i < query.bandCount; ++i) {
      const auto band = static_cast<std::size_t>(i);
      for (int j = 0; j < query.segmentCount; ++j) {
        const auto segment = static_cast<std::size_t>(j);
        pieces.push_back({query.zoneNumber[band] / 75, query.raStart[segment], query.raEnd[segment],
                          query.decLow[band], query.decHigh[band]});
      }
    }
    return pieces;
  }
  // At a pole the planner's half-width in right ascension is the whole
  // circle for every half-size above 6.5 arcseconds; the cap is that for
  // every half-size.
  addBands(pieces, delta - size, delta + size, {{0.0, 360.0}});
  return pieces;
}

std::vector<ScanPiece> planCone(double raDeg, double decDeg, double radiusDeg) {
  std::vector<ScanPiece> pieces;
  const double d1 = std::max(-90.0, decDeg - radiusDeg - unitDeg);
  const double d2 = std::min(90.0, decDeg + radiusDeg + unitDeg);
  std::vector<Segment> segments;
  const bool holdsPole = decDeg + radiusDeg >= 90.0 || decDeg - radiusDeg <= -90.0;
  double halfWidthDeg = 180.0;
  if (!holdsPole) {
    constexpr double radPerDeg = std::numbers::pi / 180;
    // Below 90 - |dec| the radius's sine stays below the declination's cosine.
    const double ratio =
        std::min(1.0, std::sin(radiusDeg * radPerDeg) / std::cos(decDeg * radPerDeg));
    halfWidthDeg = std::asin(ratio) / radPerDeg + unitDeg;
  }
  const double start = raDeg - halfWidthDeg;
  const double end = raDeg + halfWidthDeg;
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
  addBands(pieces, d1, d2, segments);
  return pieces;
}

}  // namespace vesk
