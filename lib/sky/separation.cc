#include "sky/separation.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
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

// The star in radians, with the sines and cosines that both its distance
// and its angle use.
struct CentreSeparations::Star {
  double ra;
  double sinDec;
  double cosDec;
  double vector[3];
};

CentreSeparations::CentreSeparations(double centreRaDeg, double centreDecDeg)
    : ra_(centreRaDeg * ERFA_DD2R) {
  const double dec = centreDecDeg * ERFA_DD2R;
  ::sincos(dec, &sinDec_, &cosDec_);
  eraS2c(ra_, dec, vector_);
}

// The star's unit vector only when vector (the distance needs it).
CentreSeparations::Star CentreSeparations::starOf(const StarRecord& record, bool vector) const {
  const Points points = pointsOf(0, 0, record);
  Star star{points.starRa, 0, 0, {}};
  ::sincos(points.starDec, &star.sinDec, &star.cosDec);
  if (vector) {
    // As eraS2c: (cos ra cos dec, sin ra cos dec, sin dec).
    double sinRa = 0;
    double cosRa = 0;
    ::sincos(star.ra, &sinRa, &cosRa);
    star.vector[0] = cosRa * star.cosDec;
    star.vector[1] = sinRa * star.cosDec;
    star.vector[2] = star.sinDec;
  }
  return star;
}

double CentreSeparations::distanceOf(const Star& star) const {
  // As eraSepp: atan2(|a x b|, a . b), each sum taken from the left.
  const double* a = vector_;
  const double* b = star.vector;
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  const double sine = std::sqrt(x * x + y * y + z * z);
  const double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double angle = sine != 0.0 || cosine != 0.0 ? std::atan2(sine, cosine) : 0.0;
  return angle * ERFA_DR2AS;
}

double CentreSeparations::distanceArcsec(const StarRecord& record) const {
  return distanceOf(starOf(record, true));
}

double CentreSeparations::positionAngleDeg(const StarRecord& record) const {
  return positionAngleOf(starOf(record, false));
}

Separation CentreSeparations::separation(const StarRecord& record) const {
  const Star star = starOf(record, true);
  return Separation{distanceOf(star), positionAngleOf(star)};
}

double CentreSeparations::positionAngleOf(const Star& star) const {
  // As eraPas: the bearing of the star from the centre.
  double sinDl = 0;
  double cosDl = 0;
  ::sincos(star.ra - ra_, &sinDl, &cosDl);
  const double y = sinDl * star.cosDec;
  const double x = star.sinDec * cosDec_ - sinDec_ * star.cosDec * cosDl;
  const double bearing = x != 0.0 || y != 0.0 ? std::atan2(y, x) : 0.0;
  const double paDeg = eraAnp(bearing) * ERFA_DR2D;
  // A bearing a hair west of north comes back from eraAnp as 2 pi.
  return paDeg >= 360.0 ? 0.0 : paDeg;
}

}  // namespace vesk
