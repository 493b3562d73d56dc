/*
 * Checks corner against tables of worked cases: the status it returns, the right-ascension
 * segments it makes and the declination bands. Each case starts from a fresh RegionPlan, so
 * nothing carries over and untouched counts read 0. Bounds are compared for exact equality, so
 * reordering the arithmetic in corner can fail a case even when the box is right to many digits.
 */
#include "sky/corner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

struct FailureCase {
  double alpha;
  double delta;
  double size;
  PlanStatus want;
};

TEST(Corner, RefusesAnIllegalPositionOrSize) {
  const double nan = std::nan("");
  // The limits themselves are tried: 24 and both 90s lie outside, and so does -1e-300, however
  // close to 0. For the size, -0.0 and a NaN both fail size > 0.
  const FailureCase cases[] = {
      {24.0, 10.5, 1.0, PlanStatus::illegalPosition},
      {-1.0, 0.0, 1.0, PlanStatus::illegalPosition},
      {-1e-300, 0.0, 1.0, PlanStatus::illegalPosition},
      {12.5, 90.0, 1.0, PlanStatus::illegalPosition},
      {12.5, -90.0, 1.0, PlanStatus::illegalPosition},
      {nan, 0.0, 1.0, PlanStatus::illegalPosition},
      {12.0, nan, 1.0, PlanStatus::illegalPosition},
      // A query wrong in both ways is refused for its position.
      {24.0, 0.0, -1.0, PlanStatus::illegalPosition},
      {12.0, 0.0, 0.0, PlanStatus::illegalSize},
      {12.0, 0.0, -0.0, PlanStatus::illegalSize},
      {12.0, 0.0, -2.5, PlanStatus::illegalSize},
      {12.0, 0.0, nan, PlanStatus::illegalSize},
      {0.0, -89.999, 1e-300, PlanStatus::ok},
      {23.999999, 0.0, 0.0001, PlanStatus::ok},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alpha << " " << c.delta << " " << c.size);
    RegionPlan query;
    EXPECT_EQ(c.want, corner(query, c.alpha, c.delta, c.size));
    // A new plan has both counts 0, so finding them still 0 shows that the refused call planned
    // nothing.
    if (c.want != PlanStatus::ok) {
      EXPECT_EQ(0, query.segmentCount);
      EXPECT_EQ(0, query.bandCount);
    }
  }
}

struct SegmentCase {
  const char* name;
  double alpha;
  double delta;
  double size;
  // Start and end of each segment, in the order corner stores them: for a box across right
  // ascension 0, the part beginning at 0 comes first.
  std::vector<std::pair<double, double>> want;
};

TEST(Corner, CoversTheBoxInRightAscension) {
  // For "across 0 above", 23.9 hours is 358.5 degrees, and 2 either side gives 356.5 to 360.5. The
  // excess wraps to 0 to 0.5, and the rest ends at 360.
  const SegmentCase cases[] = {
      {"plain", 12.0, 0.0, 1.0, {{179.0, 181.0}}},
      // The single-precision divisor makes the box a little narrower.
      {"delta 60", 12.0, 60.0, 1.0, {{178.00000004234425, 181.99999995765575}}},
      {"across 0 below", 0.0, 0.0, 1.0, {{0.0, 1.0}, {359.0, 360.0}}},
      {"across 0 above", 23.9, 0.0, 2.0, {{0.0, 0.5}, {356.5, 360.0}}},
      {"end exactly 360", 23.0, 0.0, 15.0, {{0.0, 0.0}, {330.0, 360.0}}},
      {"start exactly 0", 1.0, 0.0, 15.0, {{0.0, 30.0}}},
      {"last legal alpha",
       23.999999,
       0.0,
       0.0001,
       {{0.0, 8.499999995592589e-05}, {359.999885, 360.0}}},
      {"half-width below 180", 0.0, 0.0, 179.5, {{0.0, 179.5}, {180.5, 360.0}}},
      // From a half-width of 180 on, the box takes every right ascension.
      {"half-width 180", 12.0, 0.0, 180.0, {{0.0, 360.0}}},
      {"near the pole", 12.0, 89.0, 5.0, {{0.0, 360.0}}},
      {"huge size", 12.0, 0.0, 1e64, {{0.0, 360.0}}},
      // Within about 0.0000563 degrees of a pole the cosine is taken as the
      // single-precision 1e-5; it alone keeps the half-width below 180.
      {"cosine floor north", 12.0, 89.99999, 0.001, {{79.99999747378745, 280.00000252621254}}},
      {"cosine floor south", 12.0, -89.99999, 0.001, {{79.99999747378745, 280.00000252621254}}},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegionPlan query;
    // The status is not looked at here: a refused query would show as a segment count of 0.
    corner(query, c.alpha, c.delta, c.size);
    // A wrong count ends the whole test, since the loop below would compare entries that corner
    // never filled.
    ASSERT_EQ(static_cast<int>(c.want.size()), query.segmentCount);
    for (std::size_t j = 0; j < c.want.size(); ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(c.want[j].first, query.raStart[j]);
      EXPECT_EQ(c.want[j].second, query.raEnd[j]);
    }
  }
}

// The zone is 75 times the zone index, not the index: 675 is index 9, whose zone begins at 7.5 x 9
// - 90 = -22.5.
struct Band {
  int zone;
  double low;
  double high;
};

struct BandCase {
  const char* name;
  double delta;
  double size;
  std::vector<Band> want;
};

void expectBands(const RegionPlan& query, const std::vector<Band>& want) {
  // ASSERT leaves only this function, so the caller goes on to its next case after a wrong count.
  ASSERT_EQ(static_cast<int>(want.size()), query.bandCount);
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].zone, query.zoneNumber[i]);
    EXPECT_EQ(want[i].low, query.decLow[i]);
    EXPECT_EQ(want[i].high, query.decHigh[i]);
  }
}

TEST(Corner, ClipsTheBoxToEachZoneItTouches) {
  // The largest delta that corner accepts. A half-size of 1e-300 vanishes when added to it, so
  // both bounds equal delta itself.
  const double belowNorthPole = std::nextafter(90.0, 0.0);
  const BandCase cases[] = {
      {"one zone", -20.25, 0.5, {{675, -20.75, -19.75}}},
      {"two zones", 0.0, 1.0, {{825, -1.0, 0.0}, {900, 0.0, 1.0}}},
      // An upper bound on a boundary adds a zero-height band; a lower one
      // adds none.
      {"upper on boundary", 5.0, 2.5, {{900, 2.5, 7.5}, {975, 7.5, 7.5}}},
      {"lower on boundary", 10.0, 2.5, {{975, 7.5, 12.5}}},
      {"past the south pole", -88.0, 5.0, {{0, -90.0, -83.0}}},
      {"past the north pole", 88.0, 5.0, {{1725, 83.0, 90.0}}},
      // delta + 90 rounds to 180 here, which is zone index 24 for both ends.
      {"a hair below the pole", belowNorthPole, 1e-300, {{1725, belowNorthPole, belowNorthPole}}},
      {"ten zones",
       0.0,
       33.75,
       {{525, -33.75, -30.0},
        {600, -30.0, -22.5},
        {675, -22.5, -15.0},
        {750, -15.0, -7.5},
        {825, -7.5, 0.0},
        {900, 0.0, 7.5},
        {975, 7.5, 15.0},
        {1050, 15.0, 22.5},
        {1125, 22.5, 30.0},
        {1200, 30.0, 33.75}}},
      {"sixteen zones up to the pole",
       30.0,
       60.0,
       {{600, -30.0, -22.5},
        {675, -22.5, -15.0},
        {750, -15.0, -7.5},
        {825, -7.5, 0.0},
        {900, 0.0, 7.5},
        {975, 7.5, 15.0},
        {1050, 15.0, 22.5},
        {1125, 22.5, 30.0},
        {1200, 30.0, 37.5},
        {1275, 37.5, 45.0},
        {1350, 45.0, 52.5},
        {1425, 52.5, 60.0},
        {1500, 60.0, 67.5},
        {1575, 67.5, 75.0},
        {1650, 75.0, 82.5},
        {1725, 82.5, 90.0}}},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegionPlan query;
    // Any legal right ascension would do, as the bands depend on delta and size alone.
    corner(query, 12.0, c.delta, c.size);
    expectBands(query, c.want);
  }
}

TEST(Corner, AHugeBoxTakesEveryZoneWhole) {
  // Both sizes reach past both poles. With 1e64 the unclipped zone index would not fit an integer,
  // so this also covers the clipping before the conversion.
  for (const double size : {150.0, 1e64}) {
    SCOPED_TRACE(size);
    RegionPlan query;
    corner(query, 12.0, 0.0, size);
    ASSERT_EQ(24, query.bandCount);
    for (int k = 0; k < 24; ++k) {
      SCOPED_TRACE(k);
      const auto i = static_cast<std::size_t>(k);
      EXPECT_EQ(75 * k, query.zoneNumber[i]);
      // Exact equality holds because multiples of 7.5 this small have no rounding error in a
      // double.
      EXPECT_EQ(-90.0 + 7.5 * k, query.decLow[i]);
      EXPECT_EQ(-82.5 + 7.5 * k, query.decHigh[i]);
    }
  }
}

}  // namespace
}  // namespace vesk
