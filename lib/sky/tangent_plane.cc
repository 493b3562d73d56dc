#include "sky/tangent_plane.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

constexpr double radPerDeg = std::numbers::pi / 180;

}  // namespace

TangentPlane::TangentPlane(double centreRaDeg, double centreDecDeg)
    : centreRaDeg_(centreRaDeg),
      centreDecDeg_(centreDecDeg),
      sinDec0_(std::sin(centreDecDeg * radPerDeg)),
      cosDec0_(std::cos(centreDecDeg * radPerDeg)) {
  // At a pole the cosine comes out as 6e-17, not 0: exactly 0 keeps a star
  // on the centre's meridian exactly on the vertical axis.
  if (std::fabs(centreDecDeg) == 90.0) cosDec0_ = 0.0;
}

std::optional<TangentPoint> TangentPlane::project(SkyPoint point) const {
  const double dRa = (point.raDeg - centreRaDeg_) * radPerDeg;
  const double sinDec = std::sin(point.decDeg * radPerDeg);
  const double cosDec = std::fabs(point.decDeg) == 90.0 ? 0.0 : std::cos(point.decDeg * radPerDeg);
  const double cosDRa = std::cos(dRa);
  const double cosC = sinDec0_ * sinDec + cosDec0_ * cosDec * cosDRa;
  // cos 90 degrees comes out as 6e-17: a point on the rim, or a hair
  // inside it, would land some 1e16 away.
  if (!(cosC > 1e-12)) return std::nullopt;
  return TangentPoint{cosDec * std::sin(dRa) / cosC,
                      (cosDec0_ * sinDec - sinDec0_ * cosDec * cosDRa) / cosC};
}

SkyPoint TangentPlane::unproject(TangentPoint point) const {
  // The direction (1, xi, eta) in the frame of the centre, east and north,
  // turned back into right ascension and declination.
  const double rho = std::hypot(point.xi, point.eta);
  const double c = std::atan(rho);
  const double sinC = std::sin(c);
  const double cosC = std::cos(c);
  double decDeg = centreDecDeg_;
  double raDeg = centreRaDeg_;
  if (rho > 0.0) {
    decDeg = std::asin(std::clamp(cosC * sinDec0_ + point.eta * sinC * cosDec0_ / rho, -1.0, 1.0)) /
             radPerDeg;
    raDeg = centreRaDeg_ +
            std::atan2(point.xi * sinC, rho * cosDec0_ * cosC - point.eta * sinDec0_ * sinC) /
                radPerDeg;
  }
  raDeg = std::fmod(raDeg, 360.0);
  if (raDeg < 0.0) raDeg += 360.0;
  // A value a hair below 0 comes out as 360 once 360 is added.
  if (raDeg >= 360.0) raDeg = 0.0;
  return {raDeg, decDeg};
}

double angleOfTangentDistance(double rho) {
  return std::atan(rho) / radPerDeg;
}

double tangentDistanceOfAngle(double angleDeg) {
  return std::tan(angleDeg * radPerDeg);
}

}  // namespace vesk
