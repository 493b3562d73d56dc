#pragma once

#include <array>
#include <cstdint>

#include "catalogue/catalogue_format.h"

namespace vesk {

// Room in the plan: at most 2 segments are used; every one of the 24 zones can
// be a band, so boxes of any half-size fit.
constexpr int maxSegments = 10;
constexpr int maxBands = zoneCount;

// The pieces of a search box: its right-ascension segments and the
// declination zone bands it touches. Entry j of raStart and raEnd is one
// segment; entry i of zoneNumber, decLow and decHigh one band. Only the first
// segmentCount segments and bandCount bands are meaningful.
struct RegionPlan {
  std::array<double, maxSegments> raStart{};  // degrees
  std::array<double, maxSegments> raEnd{};
  std::array<double, maxBands> decLow{};  // degrees, clipped to the band's zone
  std::array<double, maxBands> decHigh{};
  std::int32_t segmentCount = 0;
  std::int32_t bandCount = 0;
  std::array<std::int32_t, maxBands> zoneNumber{};  // 75 x zone index
};

// What the planner makes of a query.
enum class PlanStatus {
  ok,
  illegalPosition,  // alpha outside 0 <= alpha < 24 or delta outside -90 < delta < 90
  illegalSize,      // size 0 or less (the position legal)
};

// Plans the search box centred on alpha (right ascension, hours) and delta
// (declination, degrees) with half-size size (degrees): fills the
// right-ascension segments (raStart, raEnd, segmentCount, degrees) and the
// declination zone bands (zoneNumber, decLow, decHigh, bandCount) of query,
// and touches nothing else.
// - Legal input is 0 <= alpha < 24, -90 < delta < 90 and size > 0 (a NaN is
//   not legal). Otherwise the status says what is wrong, the position first,
//   and query is left as it was. Prints nothing and never ends the run.
// - Segments: the half-width in right ascension is w = size / cos(delta),
//   with delta turned into radians by the single-precision 57.29578 and a
//   cosine below 1e-6 taken as 1e-5 (both single precision). One segment
//   ra0 - w to ra0 + w (ra0 = 15 alpha), or two when that crosses right
//   ascension 0: 0 to the end that wrapped, and the start to 360 (an end of
//   exactly 360 gives a first segment 0 to 0). When w is 180 or more the box
//   covers every right ascension and the one segment is 0 to 360, so every
//   bound lies within 0 to 360.
// - Bands: one per 7.5-degree zone (index k 0 to 23, declinations 7.5k - 90
//   to 7.5k - 82.5, zoneNumber 75k) that delta - size to delta + size
//   reaches, in increasing order, with that range clipped to the zone. A
//   bound exactly on a zone boundary also makes a zero-height band above it,
//   none below it. Any half-size fits: at most all 24 zones.
// Computes in plain double precision.
PlanStatus corner(RegionPlan& query, double alpha, double delta, double size);

}  // namespace vesk
