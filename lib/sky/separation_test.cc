#include "sky/separation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace vesk {
namespace {

// CentreSeparations gives separationFrom's bits: the distance and the angle
// are the same doubles, for random pairs and for the places where the
// formulas turn (the poles, the centre itself, its antipode, right
// ascension 0 and 360 degrees).
TEST(CentreSeparations, TheBitsOfSeparationFrom) {
  struct Pair {
    double raDeg, decDeg;
    StarRecord star;
  };
  std::vector<Pair> pairs = {
      {0, 0, {0, equatorSpd, 0}},               // the centre itself
      {0, 0, {fullCircle / 2, equatorSpd, 0}},  // its antipode
      {180, 0, {0, equatorSpd, 0}},
      {0, 90, {0, northPole, 0}},
      {0, 90, {123456789, northPole - 1, 0}},
      {270, -90, {0, 0, 0}},
      {359.9999999, 0, {0, equatorSpd + 1, 0}},
      {0, 0, {fullCircle - 1, equatorSpd - 1, 0}},
      {12.5, -45, {fullCircle - 1, 1, 0}},
      {45, 89.999, {16200000 + 64800000, 64799000, 0}},
  };
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> raDeg(0, 360);
  std::uniform_real_distribution<double> decDeg(-90, 90);
  std::uniform_int_distribution<std::int32_t> ra(0, fullCircle - 1);
  std::uniform_int_distribution<std::int32_t> spd(0, northPole);
  std::uniform_int_distribution<std::int32_t> near(-400000, 400000);
  for (int i = 0; i < 200000; ++i) {
    const double centreRa = raDeg(random);
    const double centreDec = decDeg(random);
    Pair pair{centreRa, centreDec, {ra(random), spd(random), 0}};
    if (i % 2 == 0) {
      // Near the centre, where the small angles are.
      pair.star.ra = static_cast<std::int32_t>(centreRa * unitsPerDegree) + near(random);
      pair.star.spd =
          std::clamp(static_cast<std::int32_t>((centreDec + 90) * unitsPerDegree) + near(random), 0,
                     northPole);
    }
    pairs.push_back(pair);
  }
  for (const Pair& p : pairs) {
    const Separation want = separationFrom(p.raDeg, p.decDeg, p.star);
    const CentreSeparations centre(p.raDeg, p.decDeg);
    const Separation got = centre.separation(p.star);
    ASSERT_EQ(want.distArcsec, got.distArcsec)
        << p.raDeg << " " << p.decDeg << " " << p.star.ra << " " << p.star.spd;
    ASSERT_EQ(want.paDeg, got.paDeg)
        << p.raDeg << " " << p.decDeg << " " << p.star.ra << " " << p.star.spd;
    ASSERT_EQ(want.distArcsec, centre.distanceArcsec(p.star));
    ASSERT_EQ(want.paDeg, centre.positionAngleDeg(p.star));
    ASSERT_EQ(want.distArcsec, distanceFrom(p.raDeg, p.decDeg, p.star));
    ASSERT_EQ(want.paDeg, positionAngleFrom(p.raDeg, p.decDeg, p.star));
  }
}

}  // namespace
}  // namespace vesk
