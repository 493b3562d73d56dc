#pragma once

#include <optional>

// The projection of a finding chart: the gnomonic (tangent-plane)
// projection, which maps the sphere from its centre onto the plane that
// touches it at the chart's centre. Great circles come out as straight
// lines, so a chart shows every meridian straight and true.

namespace vesk {

// A direction on the sky, degrees.
struct SkyPoint {
  double raDeg;
  double decDeg;
};

// Standard coordinates on the tangent plane, in units of the sphere's
// radius (near the centre a unit is a radian): xi grows toward the east
// (increasing right ascension), eta toward the north. A chart draws xi to
// the left and eta up.
struct TangentPoint {
  double xi;
  double eta;
};

class TangentPlane {
 public:
  // The plane that touches the sphere at the centre (right ascension any
  // finite value, declination -90 to +90). At a pole, whose north is every
  // way, the centre's right ascension sets the orientation as it does just
  // beside the pole: at the north pole the meridian of centreRaDeg runs
  // down from the centre (toward -eta) and the meridian 6 hours further
  // east runs to the left (+xi); at the south pole the meridian of
  // centreRaDeg runs up and the one 6 hours further east to the left.
  TangentPlane(double centreRaDeg, double centreDecDeg);

  SkyPoint centre() const { return {centreRaDeg_, centreDecDeg_}; }

  // Where the line from the sphere's centre through point meets the plane:
  //   cos c = sin d0 sin d + cos d0 cos d cos(a - a0)
  //   xi    = cos d sin(a - a0) / cos c
  //   eta   = (cos d0 sin d - sin d0 cos d cos(a - a0)) / cos c.
  // Nothing for a point 90 degrees or more from the centre (taken as cos c
  // at most 1e-12, which rounding makes of 90 degrees), which the plane
  // never shows.
  std::optional<TangentPoint> project(SkyPoint point) const;

  // The sky point that projects to point (any finite point of the plane),
  // right ascension from 0 up to 360; the inverse of project.
  SkyPoint unproject(TangentPoint point) const;

 private:
  double centreRaDeg_;
  double centreDecDeg_;
  double sinDec0_;
  double cosDec0_;
};

// The distance from the centre, in degrees, of a plane point at distance
// rho (tangent units) from it: atan rho. And the inverse, tan.
double angleOfTangentDistance(double rho);
double tangentDistanceOfAngle(double angleDeg);

}  // namespace vesk
