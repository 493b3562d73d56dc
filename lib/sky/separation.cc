#include "sky/separation.h"

#include <erfa.h>
#include <erfam.h>

#include <cstdint>

namespace vesk {

namespace {

// The centre and the star in radians.
struct Points {
  double centreRa;
  double centreDec;
  double starRa;
  double starDec;
};

Points pointsOf(double centreRaDeg, double centreDecDeg, const StarRecord& record) {
  // A unit is 0.01 arcsecond.
  const double unitToRad = ERFA_DAS2R / 100;
  return Points{
      centreRaDeg * ERFA_DD2R, centreDecDeg * ERFA_DD2R, record.ra * unitToRad,
      static_cast<double>(static_cast<std::int64_t>(record.spd) - equatorSpd) * unitToRad};
}

double distanceOf(const Points& p) {
  return eraSeps(p.centreRa, p.centreDec, p.starRa, p.starDec) * ERFA_DR2AS;
}

double positionAngleOf(const Points& p) {
  const double paDeg = eraAnp(eraPas(p.centreRa, p.centreDec, p.starRa, p.starDec)) * ERFA_DR2D;
  // A bearing a hair west of north comes back from eraAnp as 2 pi.
  return paDeg >= 360.0 ? 0.0 : paDeg;
}

}  // namespace

Separation separationFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record) {
  const Points points = pointsOf(centreRaDeg, centreDecDeg, record);
  return Separation{distanceOf(points), positionAngleOf(points)};
}

double distanceFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record) {
  return distanceOf(pointsOf(centreRaDeg, centreDecDeg, record));
}

double positionAngleFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record) {
  return positionAngleOf(pointsOf(centreRaDeg, centreDecDeg, record));
}

}  // namespace vesk
