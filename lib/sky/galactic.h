#pragma once

#include "catalogue/catalogue_format.h"

namespace vesk {

// A star's galactic coordinates, degrees, from its ICRS position as ERFA
// turns one into the other (eraIcrs2g): the longitude from 0 up to 360,
// the latitude from -90 to +90.
struct Galactic {
  double lonDeg;
  double latDeg;
};
Galactic galacticOf(const StarRecord& record);

}  // namespace vesk
