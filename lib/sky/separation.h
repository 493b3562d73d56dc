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

}  // namespace vesk
