#include "sky/galactic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace {

StarRecord starAt(double raDeg, double decDeg) {
  return StarRecord{static_cast<std::int32_t>(std::lround(raDeg * unitsPerDegree)),
                    static_cast<std::int32_t>(std::lround(decDeg * unitsPerDegree)) + equatorSpd,
                    0};
}

// The galactic system's own points in the ICRS, as published with its
// definition there: its north pole (192.85948, +27.12825), its centre
// (266.40510, -28.93617), and the point 90 degrees of longitude on
// (318.00420, +48.32961); each to about a hundredth of an arcsecond, the
// records' step.
TEST(Galactic, TheSystemsOwnPoints) {
  const struct {
    const char* name;
    double ra, dec;
    double lon, lat;
  } cases[] = {
      {"north pole", 192.85948, 27.12825, -1, 90},
      {"centre", 266.40510, -28.93617, 0, 0},
      {"longitude 90", 318.00420, 48.32961, 90, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Galactic got = galacticOf(starAt(c.ra, c.dec));
    if (c.lon >= 0) {
      // The centre may come out just below 360.
      EXPECT_NEAR(0, std::remainder(got.lonDeg - c.lon, 360.0), 2e-4);
      EXPECT_GE(got.lonDeg, 0);
      EXPECT_LT(got.lonDeg, 360);
    }
    EXPECT_NEAR(c.lat, got.latDeg, 2e-4);
  }
}

}  // namespace
}  // namespace vesk
