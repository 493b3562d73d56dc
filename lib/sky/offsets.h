#pragma once

#include "catalogue/catalogue_format.h"

namespace vesk {

// A star's offsets from a centre (degrees), arcseconds, east and north
// positive: draArcsec is the star's right ascension minus the centre's,
// taken between -180 and +180 degrees, times the cosine of the star's
// declination; ddecArcsec the star's declination minus the centre's.
struct StarOffsets {
  double draArcsec;
  double ddecArcsec;
};
StarOffsets offsetsFrom(double centreRaDeg, double centreDecDeg, const StarRecord& record);

}  // namespace vesk
