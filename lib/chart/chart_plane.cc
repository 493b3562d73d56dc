/*
 * Maps sky points onto a flat chart and back in either of two projections. Gnomonic calls go
 * straight to tangent_, which also holds the centre for both projections; the stereographic
 * formulas are worked out here from the sine and cosine of the centre's declination, taken once at
 * construction.
 */
#include "chart/chart_plane.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

constexpr double radPerDeg = std::numbers::pi / 180;

}  // namespace

ChartPlane::ChartPlane(SkyPoint centre, Projection projection)
    : tangent_(centre.raDeg, centre.decDeg),
      projection_(projection),
      sinDec0_(std::sin(centre.decDeg * radPerDeg)),
      cosDec0_(std::fabs(centre.decDeg) == 90.0 ? 0.0 : std::cos(centre.decDeg * radPerDeg)) {}

std::optional<TangentPoint> ChartPlane::project(SkyPoint point) const {
  if (projection_ == Projection::gnomonic) return tangent_.project(point);
  const double dRa = (point.raDeg - centre().raDeg) * radPerDeg;
  const double sinDec = std::sin(point.decDeg * radPerDeg);
  const double cosDec = std::fabs(point.decDeg) == 90.0 ? 0.0 : std::cos(point.decDeg * radPerDeg);
  const double cosDRa = std::cos(dRa);
  const double cosC = sinDec0_ * sinDec + cosDec0_ * cosDec * cosDRa;
  // Close to the opposite point 1 + cosC nears zero and k would grow without bound. Written as a
  // negation, the test also turns away a NaN.
  if (!(cosC > -1 + 1e-12)) return std::nullopt;
  // At 90 degrees from the centre cosC is 0, so k is 2 and the point lands at distance 2.
  const double k = 2 / (1 + cosC);
  return TangentPoint{k * cosDec * std::sin(dRa),
                      k * (cosDec0_ * sinDec - sinDec0_ * cosDec * cosDRa)};
}

SkyPoint ChartPlane::unproject(TangentPoint point) const {
  if (projection_ == Projection::gnomonic) return tangent_.unproject(point);
  const double rho = std::hypot(point.xi, point.eta);
  const double c = 2 * std::atan(rho / 2);
  const double sinC = std::sin(c);
  const double cosC = std::cos(c);
  double decDeg = centre().decDeg;
  double raDeg = centre().raDeg;
  // At the centre itself rho is 0 and would be a divisor, so the centre's own coordinates stand.
  if (rho > 0.0) {
    decDeg = std::asin(std::clamp(cosC * sinDec0_ + point.eta * sinC * cosDec0_ / rho, -1.0, 1.0)) /
             radPerDeg;
    raDeg += std::atan2(point.xi * sinC, rho * cosDec0_ * cosC - point.eta * sinDec0_ * sinC) /
             radPerDeg;
  }
  // fmod keeps the sign, hence the added turn; a tiny negative plus 360 can round to exactly 360,
  // which the last test makes 0.
  raDeg = std::fmod(raDeg, 360.0);
  if (raDeg < 0.0) raDeg += 360.0;
  if (raDeg >= 360.0) raDeg = 0.0;
  return {raDeg, decDeg};
}

double ChartPlane::distanceOfAngle(double angleDeg) const {
  if (projection_ == Projection::gnomonic) return tangentDistanceOfAngle(angleDeg);
  return 2 * std::tan(angleDeg * radPerDeg / 2);
}

double ChartPlane::angleOfDistance(double distance) const {
  if (projection_ == Projection::gnomonic) return angleOfTangentDistance(distance);
  return 2 * std::atan(distance / 2) / radPerDeg;
}

}  // namespace vesk
