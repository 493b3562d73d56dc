// vesk-find --radius against a brute-force pass over every record of the
// catalogue, with distances and position angles worked out here on their
// own (the haversine formula and the bearing of the spherical triangle).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

constexpr double radPerDeg = std::numbers::pi / 180;

struct ConeCase {
  const char* ra;  // vesk-find's texts
  const char* dec;
  const char* radius;
  double raDeg;  // the same, worked out by hand
  double decDeg;
  double radiusDeg;
};

// The stars of a cone, from vesk-find and from every record of the
// catalogue: the same ids, each once; dist and pa as worked out here. A star
// within a micro-arcsecond of the circle may fall either way.
void expectConeOfBruteForce(const std::string& directory, const std::vector<CatalogueStar>& all,
                            const ConeCase& c) {
  SCOPED_TRACE(std::string(c.ra) + " " + c.dec + " " + c.radius);
  const ProgramRun found = runFind({"--radius", c.radius, "--catalogue", directory, "--format",
                                    "csv", "--columns", "id,dist,pa", c.ra, c.dec});
  ASSERT_EQ(0, found.status) << found.errors;
  std::set<std::int64_t> got;
  double lastDist = -1;
  for (const auto& row : csvRows(found.output)) {
    const std::int64_t id = std::stoll(row.at("id"));
    EXPECT_TRUE(got.insert(id).second) << "twice: " << id;
    const double dist = std::stod(row.at("dist"));
    EXPECT_GE(dist, lastDist) << "not sorted by distance";
    lastDist = dist;
  }
  const double radiusArcsec = c.radiusDeg * 3600;
  std::size_t inside = 0;
  for (const CatalogueStar& star : all) {
    const Independent want = independentSeparation(c.raDeg, c.decDeg, star.record.ra / 360000.0,
                                                   star.record.spd / 360000.0 - 90);
    if (std::fabs(want.distArcsec - radiusArcsec) < 1e-6) continue;
    const bool listed = got.count(star.id()) == 1;
    EXPECT_EQ(want.distArcsec < radiusArcsec, listed)
        << star.id() << " at " << want.distArcsec << " arcsec";
    if (listed) ++inside;
  }
  EXPECT_GE(got.size(), inside);
  EXPECT_LE(got.size(), inside + 2);  // the ones on the circle
  // dist and pa, to their decimals.
  std::map<std::int64_t, const CatalogueStar*> byId;
  for (const CatalogueStar& star : all) byId[star.id()] = &star;
  for (const auto& row : csvRows(found.output)) {
    const CatalogueStar& star = *byId.at(std::stoll(row.at("id")));
    const Independent want = independentSeparation(c.raDeg, c.decDeg, star.record.ra / 360000.0,
                                                   star.record.spd / 360000.0 - 90);
    EXPECT_NEAR(want.distArcsec, std::stod(row.at("dist")), 0.0005 + 1e-6);
    if (want.distArcsec > 1) {
      const double difference = std::fabs(want.paDeg - std::stod(row.at("pa")));
      EXPECT_LT(std::min(difference, 360 - difference), 0.005 + 1e-6) << row.at("id");
    }
  }
}

const ConeCase cones[] = {
    {"5:36", "-1:12", "1.5d", 84, -1.2, 1.5},
    {"0:00", "0", "2d", 0, 0, 2},                 // across right ascension 0
    {"359.5d", "-20", "90m", 359.5, -20, 1.5},    // across it, in degrees
    {"6h", "90", "5d", 90, 90, 5},                // on the north pole
    {"18h", "-90", "10d", 270, -90, 10},          // on the south pole
    {"0:05", "87", "4d", 1.25, 87, 4},            // holds the pole, across 0
    {"23:55", "-86", "3.9d", 358.75, -86, 3.9},   // near the pole, across 0, not holding it
    {"12h", "-82.5", "1d", 180, -82.5, 1},        // on a zone boundary
    {"0:15", "7.5", "3600s", 3.75, 7.5, 1},       // on a bin and a zone boundary
    {"12h", "0", "100d", 180, 0, 100},            // more than a hemisphere
    {"3h", "45", "180d", 45, 45, 180},            // everything
    {"2:00:00", "30", "1s", 30, 30, 1 / 3600.0},  // tiny
    {"18:36:56.3", "+38:47:01", "30m", (18 + 36 / 60.0 + 56.3 / 3600) * 15,
     38 + 47 / 60.0 + 1 / 3600.0, 0.5},
};

TEST(ConeAgainstBruteForce, SampleCatalogue) {
  const std::vector<CatalogueStar> all = readEveryRecord(std::string(VESK_SAMPLE_DIR) + "/zones");
  for (const ConeCase& c : cones) expectConeOfBruteForce(VESK_SAMPLE_DIR, all, c);
}

// A generated catalogue, dense around the poles, right ascension 0 and the
// zone and bin boundaries that the cones above touch.
TEST(ConeAgainstBruteForce, GeneratedCatalogue) {
  TempDir dir;
  std::mt19937 random(31);
  std::uniform_int_distribution<std::int32_t> anyRa(0, fullCircle - 1), anySpd(0, northPole);
  std::uniform_int_distribution<std::int32_t> magWord(0, 999999);
  std::vector<StarRecord> stars;
  for (int i = 0; i < 3000; ++i) stars.push_back({anyRa(random), anySpd(random), magWord(random)});
  const auto near = [&](double decDeg, double spreadDeg, int count) {
    std::uniform_real_distribution<double> offset(-spreadDeg, spreadDeg);
    for (int i = 0; i < count; ++i) {
      const double spd = std::clamp(decDeg + 90 + offset(random), 0.0, 180.0);
      stars.push_back({anyRa(random), static_cast<std::int32_t>(spd * 360000), magWord(random)});
    }
  };
  near(90, 12, 1500);
  near(-90, 12, 1500);
  near(-82.5, 2, 500);
  near(7.5, 2, 500);
  std::uniform_int_distribution<std::int32_t> nearZero(-4 * 360000, 4 * 360000);
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t ra = (nearZero(random) + fullCircle) % fullCircle;
    stars.push_back({ra, anySpd(random), magWord(random)});
  }
  // On the poles themselves, and on right ascension 0.
  for (const std::int32_t spd : {0, 1, northPole - 1, northPole}) {
    stars.push_back({0, spd, 123123});
    stars.push_back({fullCircle - 1, spd, 123123});
  }
  writeCatalogue(dir.path(), stars);
  const std::vector<CatalogueStar> all = readEveryRecord(dir.file("zones"));
  for (const ConeCase& c : cones) expectConeOfBruteForce(dir.path(), all, c);
}

}  // namespace
}  // namespace vesk::findtest
