/*
 * Checks how boxes and cones are cut into pieces by zone and right ascension. Boxes are compared
 * with the planner's own output for exact equality, and at the poles with limits worked out by
 * hand. Cones are compared within a small tolerance with limits computed here from the asin
 * formula, each outer limit one record unit further out unless it is clipped at a pole or the
 * circle is whole.
 */
#include "search/search_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "catalogue/star_buffer.h"
#include "sky/corner.h"

namespace vesk {
namespace {

// One record unit in degrees, a hundredth of an arcsecond.
constexpr double unitDeg = 1.0 / 360000;

// The box's pieces are vesk's planner's bands (outer) and segments (inner),
// bit for bit.
TEST(PlanBox, TheBandsAndSegmentsOfVesksPlanner) {
  const struct {
    double alpha, delta, size;
  } cases[] = {{12, 0, 1},       {0, 0, 1},   {23.9, 0, 2}, {12, 89, 5},
               {5.6, -1.2, 1.5}, {4, 5, 2.5}, {12, 0, 60},  {0, -89.9999, 0.001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alpha << " " << c.delta << " " << c.size);
    RegionPlan query;
    // planBox follows the planner only when corner gives ok, and otherwise builds a polar cap, to
    // which the comparison below would not apply.
    ASSERT_EQ(PlanStatus::ok, corner(query, c.alpha, c.delta, c.size));
    const std::vector<ScanPiece> pieces = planBox(c.alpha, c.delta, c.size);
    ASSERT_EQ(static_cast<std::size_t>(query.bandCount * query.segmentCount), pieces.size());
    // Runs through the pieces across both loops, so their order is checked too: all segments of a
    // band before the next band.
    std::size_t p = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(query.bandCount); ++i) {
      for (std::size_t j = 0; j < static_cast<std::size_t>(query.segmentCount); ++j, ++p) {
        // Zones are 7.5 degrees high and numbered in tenths of a degree from the south pole, so
        // index 11 is zone 825.
        EXPECT_EQ(query.zoneNumber[i], 75 * pieces[p].zoneIndex);
        EXPECT_EQ(query.raStart[j], pieces[p].raStart);
        EXPECT_EQ(query.raEnd[j], pieces[p].raEnd);
        EXPECT_EQ(query.decLow[i], pieces[p].decLow);
        EXPECT_EQ(query.decHigh[i], pieces[p].decHigh);
      }
    }
  }
}

TEST(PlanBox, APoleIsItsCap) {
  // From 89 to 91 degrees: 179 / 7.5 = 23.9 is cut to zone 23, 181 / 7.5 = 24.1 is clipped to it,
  // and the upper limit to 90. Unlike a cone, the cap has no margin of a record unit, so its
  // limits are exact.
  const std::vector<ScanPiece> north = planBox(6, 90, 1);
  ASSERT_EQ(1u, north.size());
  EXPECT_EQ(23, north[0].zoneIndex);
  EXPECT_EQ(0, north[0].raStart);
  EXPECT_EQ(360, north[0].raEnd);
  EXPECT_EQ(89, north[0].decLow);
  EXPECT_EQ(90, north[0].decHigh);
  // Ten degrees from the south pole: zone 0 whole, zone 75 up to -80.
  const std::vector<ScanPiece> south = planBox(0, -90, 10);
  ASSERT_EQ(2u, south.size());
  EXPECT_EQ(0, south[0].zoneIndex);
  EXPECT_EQ(-90, south[0].decLow);
  EXPECT_EQ(-82.5, south[0].decHigh);
  EXPECT_EQ(1, south[1].zoneIndex);
  EXPECT_EQ(-82.5, south[1].decLow);
  EXPECT_EQ(-80, south[1].decHigh);
  EXPECT_EQ(360, south[1].raEnd);
}

struct Piece {
  int zoneIndex;
  double raStart, raEnd, decLow, decHigh;
};

void expectPieces(const std::vector<Piece>& want, const std::vector<ScanPiece>& got) {
  // Stops here on a different count, before the loop could index past the end of got.
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].zoneIndex, got[i].zoneIndex);
    // The tolerance is far below a record unit (about 2.8e-6 degrees), so a margin left out would
    // still fail.
    EXPECT_NEAR(want[i].raStart, got[i].raStart, 1e-9);
    EXPECT_NEAR(want[i].raEnd, got[i].raEnd, 1e-9);
    EXPECT_NEAR(want[i].decLow, got[i].decLow, 1e-9);
    EXPECT_NEAR(want[i].decHigh, got[i].decHigh, 1e-9);
  }
}

// Each limit one record unit (u) beyond the cone's box.
TEST(PlanCone, EnclosingBoxes) {
  const double u = unitDeg;
  // 60 degrees north, radius 1: asin(sin 1 / cos 60) = asin(0.0349048) = 2.0003048 degrees.
  const double degree = M_PI / 180;
  const double w = std::asin(std::sin(degree) / std::cos(60 * degree)) / degree;
  ASSERT_NEAR(2.0003048, w, 1e-7);
  // 2 degrees north: asin(0.0174524 / 0.9993908) = 1.0006096 degrees.
  const double w2 = std::asin(std::sin(degree) / std::cos(2 * degree)) / degree;
  ASSERT_NEAR(1.0006096, w2, 1e-7);
  {
    SCOPED_TRACE("60 north");
    // Declination 60 is a zone boundary, so the cone is cut there into zones 19 and 20. The margin
    // u lies only on the outer limits, not on the cut.
    const std::vector<ScanPiece> got = planCone(180, 60, 1);
    expectPieces(
        {{19, 180 - w - u, 180 + w + u, 59 - u, 60}, {20, 180 - w - u, 180 + w + u, 60, 61 + u}},
        got);
  }
  {
    SCOPED_TRACE("across 0 from the east");
    // The cone spans -0.5 to 1.5 in right ascension, and -0.5 wraps to 359.5. In each zone the
    // segment that starts at 0 comes first, to keep right ascension increasing.
    expectPieces({{11, 0, 1.5 + u, -1 - u, 0},
                  {11, 359.5 - u, 360, -1 - u, 0},
                  {12, 0, 1.5 + u, 0, 1 + u},
                  {12, 359.5 - u, 360, 0, 1 + u}},
                 planCone(0.5, 0, 1));
  }
  {
    SCOPED_TRACE("across 0 from the west");
    // Here the eastern end passes 360: 359.5 + 1.0006 comes back as 0.5006. Declinations 1 to 3
    // lie within zone 12, so there are two pieces.
    expectPieces({{12, 0, w2 - 0.5 + u, 1 - u, 3 + u}, {12, 359.5 - w2 - u, 360, 1 - u, 3 + u}},
                 planCone(359.5, 2, 1));
  }
  {
    SCOPED_TRACE("holds the north pole");
    // 87 + 4 passes 90, so the whole circle is taken and the upper limit stops at the pole. The
    // lower one, 83, is still in zone 23, which begins at 82.5.
    expectPieces({{23, 0, 360, 83 - u, 90}}, planCone(10, 87, 4));
  }
  {
    SCOPED_TRACE("on the south pole");
    expectPieces({{0, 0, 360, -90, -82.5}, {1, 0, 360, -82.5, -80 + u}}, planCone(270, -90, 10));
  }
  // A radius of 100 degrees reaches past both poles: every zone, each with one segment of the
  // whole circle.
  EXPECT_EQ(24u, planCone(0, 0, 100).size());
  EXPECT_EQ(360, planCone(0, 0, 100)[5].raEnd);
}

}  // namespace
}  // namespace vesk
