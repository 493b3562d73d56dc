#include "sky/corner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "catalogue/catalogue_format.h"

namespace vesk {

namespace {

// Degrees per radian as the catalogue software has always used it: the
// single-precision 57.29578, slightly more than 180 / pi.
constexpr double degreesPerRadian = static_cast<double>(57.29578f);
constexpr double smallestCosine = static_cast<double>(1e-6f);
constexpr double cosineNearPole = static_cast<double>(1e-5f);
constexpr double lastZoneIndex = zoneCount - 1;

}  // namespace

PlanStatus corner(RegionPlan& query, double alpha, double delta, double size) {
  // Written as "not inside" so that a NaN is refused as well.
  if (!(alpha >= 0.0 && alpha < 24.0 && delta > -90.0 && delta < 90.0)) {
    return PlanStatus::illegalPosition;
  }
  if (!(size > 0.0)) return PlanStatus::illegalSize;

  const double centreRaDeg = alpha * 15.0;
  double cosDelta = std::cos(delta / degreesPerRadian);
  if (std::fabs(cosDelta) < smallestCosine) cosDelta = cosineNearPole;
  const double halfWidthDeg = size / cosDelta;
  const double r1 = centreRaDeg - halfWidthDeg;
  const double r2 = centreRaDeg + halfWidthDeg;

  if (halfWidthDeg >= 180.0) {
    // Two segments would overlap and list the stars in between twice.
    query.segmentCount = 1;
    query.raStart[0] = 0.0;
    query.raEnd[0] = 360.0;
  } else if (r1 < 0.0) {
    query.segmentCount = 2;
    query.raStart[0] = 0.0;
    query.raEnd[0] = r2;
    query.raStart[1] = r1 + 360.0;
    query.raEnd[1] = 360.0;
  } else if (r2 >= 360.0) {
    query.segmentCount = 2;
    query.raStart[0] = 0.0;
    query.raEnd[0] = r2 - 360.0;
    query.raStart[1] = r1;
    query.raEnd[1] = 360.0;
  } else {
    query.segmentCount = 1;
    query.raStart[0] = r1;
    query.raEnd[0] = r2;
  }

  // The zone indices are clipped while still doubles: a huge half-size puts
  // d1 and d2 far outside any integer. Clipping both ends to both limits also
  // keeps first <= last when rounding takes a declination a hair below 90 to
  // zone index 24.
  const double d1 = delta - size;
  const double d2 = delta + size;
  const auto zoneIndex = [](double declinationDeg) {
    return static_cast<std::int32_t>(
        std::clamp((declinationDeg + 90.0) / zoneHeightDeg, 0.0, lastZoneIndex));
  };
  const std::int32_t first = zoneIndex(d1);
  const std::int32_t last = zoneIndex(d2);

  query.bandCount = last - first + 1;
  for (std::int32_t k = first; k <= last; ++k) {
    const auto band = static_cast<std::size_t>(k - first);
    const double lowDeg = zoneHeightDeg * k - 90.0;
    const double highDeg = lowDeg + zoneHeightDeg;
    query.zoneNumber[band] = zoneNumberOf(k);
    query.decLow[band] = std::max(d1, lowDeg);
    query.decHigh[band] = std::min(d2, highDeg);
  }
  return PlanStatus::ok;
}

}  // namespace vesk
