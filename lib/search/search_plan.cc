#include "search/search_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "catalogue/catalogue_format.h"
#include "sky/corner.h"

namespace vesk {

namespace {

constexpr double unitDeg = 1.0 / unitsPerDegree;

struct Segment {
  double start;
  double end;
};

}  // namespace

void planConeInto(double raDeg, double decDeg, double radiusDeg, ConePieces& out) {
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
  std::array<Segment, 2> segments{};
  std::size_t segmentCount = 1;
  if (halfWidthDeg >= 180.0) {
    segments[0] = {0.0, 360.0};
  } else if (start < 0.0) {
    segments = {Segment{0.0, end}, Segment{start + 360.0, 360.0}};
    segmentCount = 2;
  } else if (end >= 360.0) {
    segments = {Segment{0.0, end - 360.0}, Segment{start, 360.0}};
    segmentCount = 2;
  } else {
    segments[0] = {start, end};
  }

  out.count = 0;
  const auto zoneIndex = [](double declinationDeg) {
    return static_cast<int>(std::clamp((declinationDeg + 90.0) / zoneHeightDeg, 0.0,
                                       static_cast<double>(zoneCount - 1)));
  };
  for (int k = zoneIndex(d1); k <= zoneIndex(d2); ++k) {
    const double lowDeg = zoneHeightDeg * k - 90.0;
    for (std::size_t i = 0; i < segmentCount; ++i) {
      out.pieces[out.count++] = {k, segments[i].start, segments[i].end, std::max(d1, lowDeg),
                                 std::min(d2, lowDeg + zoneHeightDeg)};
    }
  }
}

std::vector<ScanPiece> planCone(double raDeg, double decDeg, double radiusDeg) {
  ConePieces pieces;
  planConeInto(raDeg, decDeg, radiusDeg, pieces);
  return {pieces.pieces.begin(), pieces.pieces.begin() + static_cast<std::ptrdiff_t>(pieces.count)};
}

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

}  // namespace vesk
