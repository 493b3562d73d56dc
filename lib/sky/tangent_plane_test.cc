#include "sky/tangent_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vesk {
namespace {

const double root2 = std::sqrt(2.0);
const double root3 = std::sqrt(3.0);

struct ProjectionCase {
  const char* what;
  SkyPoint centre;
  SkyPoint star;
  double xi;
  double eta;
};

// Worked by hand from the direction cosines: xi = tan of the angle east of
// the centre's meridian plane, eta = the same toward the north.
const ProjectionCase projectionCases[] = {
    {"the centre itself", {83.5, -1.2}, {83.5, -1.2}, 0, 0},
    {"45 degrees east on the equator", {0, 0}, {45, 0}, 1, 0},
    {"45 degrees west, across ra 0", {0, 0}, {315, 0}, -1, 0},
    {"45 degrees north", {0, 0}, {0, 45}, 0, 1},
    // cos c = cos 45 cos 45 = 1/2: xi = cos 45 sin 45 / (1/2), eta = sin 45 / (1/2).
    {"a parallel bends away from the equator", {0, 0}, {45, 45}, 1, root2},
    // cos c = sin 60: eta = cos 60 / sin 60.
    {"the pole above a centre at +60", {180, 60}, {180, 90}, 0, 1 / root3},
    {"north pole centre: its own meridian runs down", {0, 90}, {0, 45}, 0, -1},
    {"north pole centre: 6h runs left (east)", {0, 90}, {90, 45}, 1, 0},
    {"north pole centre: 12h runs up", {0, 90}, {180, 45}, 0, 1},
    {"north pole centre: 18h runs right", {0, 90}, {270, 45}, -1, 0},
    {"north pole centre at 3h: 3h runs down", {45, 90}, {45, 45}, 0, -1},
    {"south pole centre: its own meridian runs up", {0, -90}, {0, -45}, 0, 1},
    {"south pole centre: 6h runs left (east)", {0, -90}, {90, -45}, 1, 0},
    // From the unit vectors p, c (the centre), e = (-sin a0, cos a0, 0) and
    // n (the centre moved 90 degrees north): xi = p.e / p.c, eta = p.n / p.c.
    {"a general point", {60, 30}, {75, 40}, 0.20605527139073687, 0.1940333235736309},
    {"south-west of a general centre",
     {60, 30},
     {50, 20},
     -0.16779974426371858,
     -0.1712284703897793},
    {"south-west across ra 0", {0, 0}, {350, -10}, -0.176326980708465, -0.17904710860483972},
};

TEST(TangentPlane, ProjectsHandComputedPoints) {
  for (const ProjectionCase& c : projectionCases) {
    SCOPED_TRACE(c.what);
    const TangentPlane plane(c.centre.raDeg, c.centre.decDeg);
    const std::optional<TangentPoint> point = plane.project(c.star);
    ASSERT_TRUE(point.has_value());
    EXPECT_NEAR(c.xi, point->xi, 1e-13);
    EXPECT_NEAR(c.eta, point->eta, 1e-13);
  }
}

TEST(TangentPlane, UnprojectsTheSamePoints) {
  for (const ProjectionCase& c : projectionCases) {
    SCOPED_TRACE(c.what);
    const TangentPlane plane(c.centre.raDeg, c.centre.decDeg);
    const SkyPoint sky = plane.unproject({c.xi, c.eta});
    EXPECT_NEAR(c.star.decDeg, sky.decDeg, 1e-11);
    // The right ascension of a pole is any; elsewhere it comes back in 0..360.
    if (std::fabs(c.star.decDeg) < 90) {
      EXPECT_NEAR(c.star.raDeg, sky.raDeg, 1e-11);
    }
    EXPECT_GE(sky.raDeg, 0);
    EXPECT_LT(sky.raDeg, 360);
  }
}

TEST(TangentPlane, ShowsOnlyTheNearHemisphere) {
  const TangentPlane equator(0, 0);
  EXPECT_FALSE(equator.project({90, 0}).has_value());   // on the rim
  EXPECT_FALSE(equator.project({180, 0}).has_value());  // opposite
  EXPECT_FALSE(equator.project({0, -90}).has_value());
  EXPECT_TRUE(equator.project({89.9, 0}).has_value());
  const TangentPlane pole(0, 90);
  EXPECT_FALSE(pole.project({123, 0}).has_value());
  EXPECT_FALSE(pole.project({123, -10}).has_value());
  EXPECT_TRUE(pole.project({123, 0.1}).has_value());
}

TEST(TangentPlane, RoundTripsEverywhereNearTheCentre) {
  const SkyPoint centres[] = {{0, 0}, {359.9, 45}, {83.5, -1.2}, {200, 89.5}, {10, -90}};
  for (const SkyPoint& centre : centres) {
    const TangentPlane plane(centre.raDeg, centre.decDeg);
    for (double xi = -1.5; xi <= 1.5; xi += 0.25) {
      for (double eta = -1.5; eta <= 1.5; eta += 0.25) {
        SCOPED_TRACE(std::to_string(centre.raDeg) + " " + std::to_string(centre.decDeg) + " " +
                     std::to_string(xi) + " " + std::to_string(eta));
        const std::optional<TangentPoint> back = plane.project(plane.unproject({xi, eta}));
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(xi, back->xi, 1e-12);
        EXPECT_NEAR(eta, back->eta, 1e-12);
      }
    }
  }
}

TEST(TangentPlane, DistancesFromTheCentre) {
  EXPECT_NEAR(45, angleOfTangentDistance(1), 1e-13);
  EXPECT_NEAR(60, angleOfTangentDistance(root3), 1e-13);
  EXPECT_NEAR(1, tangentDistanceOfAngle(45), 1e-15);
}

}  // namespace
}  // namespace vesk
