#pragma once

#include <optional>

#include "search/star_order.h"

namespace vesk {

enum class SearchShape {
  cone,        // every star within a radius of the centre
  box,         // the box that vesk searches for the same centre and half-size
  crossMatch,  // a cone around every target of a list
};

// What a search looks for: a centre, a shape and its size, and the stars
// brighter than a limit in a band when there is one.
struct SearchQuery {
  double raHours = 0;  // the centre: right ascension in hours and in degrees
  double raDeg = 0;
  double decDeg = 0;  // declination, degrees
  SearchShape shape = SearchShape::cone;
  double sizeDeg = 0;  // the cone's radius or the box's half-size, degrees
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
};

}  // namespace vesk
