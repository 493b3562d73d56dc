#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_format.h"

// The pieces of the catalogue that a cone or a box reads.

namespace vesk {

// One zone band and one segment of right ascension: the records of the
// zone's star file with ra from raStart to raEnd and declination from decLow
// to decHigh (degrees; all limits inclusive once cut to record units, as the
// catalogue scan cuts them).
struct ScanPiece {
  std::int32_t zoneIndex;  // 0 to 23
  double raStart;
  double raEnd;
  double decLow;
  double decHigh;
};

// The pieces of the box that vesk searches for a centre alpha (hours), delta
// (degrees) and a half-size (degrees), in vesk's order: zone band by zone
// band (increasing), segment by segment, exactly as vesk's planner makes
// them, so that the limits are the same bits. delta may be a pole, which
// vesk refuses: the box is then the polar cap, every right ascension and the
// bands that the planner's rule gives for delta - size to delta + size.
// Needs 0 <= alpha < 24, -90 <= delta <= 90 and size > 0.
std::vector<ScanPiece> planBox(double alpha, double delta, double size);

// The pieces of a box that holds the cone of radius radiusDeg around raDeg,
// decDeg (degrees): declinations decDeg +- radius, right ascensions raDeg +-
// asin(sin radius / cos decDeg), split in two across right ascension 0, and
// the whole circle when the cone holds a pole. Each limit lies one record
// unit further out than that, so that rounding loses no star on the edge;
// which stars are within the radius is the caller's test. The pieces come
// zone by zone (increasing) and, within a zone, in increasing right
// ascension, which is the order of the zone's star file; two segments of a
// zone can meet in one record unit.
std::vector<ScanPiece> planCone(double raDeg, double decDeg, double radiusDeg);

// The same pieces into room of its own, for a caller that plans many cones:
// at most two segments in each zone.
struct ConePieces {
  std::array<ScanPiece, 2 * zoneCount> pieces;
  std::size_t count = 0;
};
void planConeInto(double raDeg, double decDeg, double radiusDeg, ConePieces& out);

}  // namespace vesk
