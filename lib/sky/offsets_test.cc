#include "sky/offsets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vesk {
namespace {

// A star at ra and dec in units of 0.01 arcsecond (360000 a degree).
StarRecord starAt(double raDeg, double decDeg) {
  return StarRecord{static_cast<std::int32_t>(std::lround(raDeg * unitsPerDegree)),
                    static_cast<std::int32_t>(std::lround(decDeg * unitsPerDegree)) + equatorSpd,
                    0};
}

// East and north positive, across right ascension 0 either way, the right
// ascension's offset shrunk by the cosine of the star's declination (60
// degrees: a half).
TEST(Offsets, EastAndNorthPositive) {
  const struct {
    const char* name;
    double centreRa, centreDec, starRa, starDec;
    double dra, ddec;
  } cases[] = {
      {"the centre", 10, 20, 10, 20, 0, 0},
      {"east and north", 10, -0.02, 10.01, 0, 36, 72},
      {"west and south", 10, 0.02, 9.99, 0, -36, -72},
      {"east across 0", 359.99, 0, 0.01, 0, 72, 0},
      {"west across 0", 0.01, 0, 359.99, 0, -72, 0},
      {"at +60", 100, 60, 100.02, 60, 36, 0},
      {"at -60, from 59.9", 100, -59.9, 99.98, -60, -36, -360},
      {"the far side", 0, 0, 180, 0, -648000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StarOffsets got = offsetsFrom(c.centreRa, c.centreDec, starAt(c.starRa, c.starDec));
    EXPECT_NEAR(c.dra, got.draArcsec, 1e-7);
    EXPECT_NEAR(c.ddec, got.ddecArcsec, 1e-7);
  }
}

}  // namespace
}  // namespace vesk
