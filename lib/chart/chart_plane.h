#pragma once

#include <optional>

#include "sky/tangent_plane.h"

// The projections of a finding chart: the gnomonic (tangent-plane) one for
// fields up to 30 degrees across, where every great circle comes out
// straight, and the stereographic one for wider fields, which keeps angles
// and circles true and stretches distances at most twofold within 90
// degrees of the centre, where the gnomonic one stretches them without end.

namespace vesk {

enum class Projection { gnomonic, stereographic };

class ChartPlane {
 public:
  // The plane of a projection around the centre (right ascension any finite
  // value, declination -90 to +90), oriented as TangentPlane orients it:
  // xi toward the east, eta toward the north, the centre's right ascension
  // setting the orientation at a pole.
  ChartPlane(SkyPoint centre, Projection projection);

  SkyPoint centre() const { return tangent_.centre(); }
  Projection projection() const { return projection_; }

  // Where point lands: TangentPlane's project for the gnomonic plane; for
  // the stereographic one the same direction at distance 2 tan(c / 2) from
  // the centre, c the point's distance from the centre on the sky. Nothing
  // for a point the plane never shows: 90 degrees or more from the centre
  // (gnomonic), the point opposite the centre, taken as cos c at most
  // -1 + 1e-12 (stereographic).
  std::optional<TangentPoint> project(SkyPoint point) const;

  // The sky point that projects to point (any finite point of the plane),
  // right ascension from 0 up to 360.
  SkyPoint unproject(TangentPoint point) const;

  // The distance on the plane from the centre of a point angleDeg from it on
  // the sky (tan c, or 2 tan(c / 2)), and the inverse.
  double distanceOfAngle(double angleDeg) const;
  double angleOfDistance(double distance) const;

 private:
  TangentPlane tangent_;
  Projection projection_;
  double sinDec0_;
  double cosDec0_;
};

}  // namespace vesk
