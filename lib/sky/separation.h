#pragma once

#include "catalogue/catalogue_format.h"

namespace vesk {

// The separation of a star from a centre (degrees), worked out by ERFA on
// the sphere: the distance in arcseconds and the position angle of the star
// seen from the centre, degrees east of north, from 0 up to 360 (0 for the
// centre itself).
struct Separation {
  double distArcsec;
  double paDeg;
};
Separation separationFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record);

// The same distance (arcseconds) and position angle (degrees) on their own,
// bit for bit as separationFrom gives them, for a caller that needs only one.
double distanceFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record);
double positionAngleFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record);

// The same for many stars from one centre, bit for bit as separationFrom
// gives them: ERFA's steps (the centre's and the star's unit vectors, the
// angle between them as the arctangent of their cross and dot products; the
// bearing from the sines and cosines of the two declinations and the
// difference in right ascension), with what depends on the centre alone
// worked out once and what the distance and the angle share worked out once.
class CentreSeparations {
 public:
  CentreSeparations(double centreRaDeg, double centreDecDeg);
  double distanceArcsec(const StarRecord& record) const;
  double positionAngleDeg(const StarRecord& record) const;
  Separation separation(const StarRecord& record) const;

 private:
  struct Star;
  Star starOf(const StarRecord& record, bool vector) const;
  double distanceOf(const Star& star) const;
  double positionAngleOf(const Star& star) const;

  double ra_;
  double sinDec_;
  double cosDec_;
  double vector_[3];
};

}  // namespace vesk
