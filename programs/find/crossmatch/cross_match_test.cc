// The cross-match engine in-process: for every target the stars that its
// own cone search finds, pair for pair and bit for bit, whatever the number
// of threads and however the reading is cut into pieces.

#include "find/crossmatch/cross_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "find/find_test_support.h"
#include "find/search/cone_search.h"

namespace vesk {
namespace {

using findtest::TempDir;
using findtest::writeCatalogue;
using findtest::writeFile;

// Stars everywhere, and crowds around the poles, right ascension 0 and the
// zone and bin boundaries that the targets below sit on.
std::vector<StarRecord> crowdedStars() {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> anyRa(0, fullCircle - 1), anySpd(0, northPole);
  std::uniform_int_distribution<std::int32_t> magWord(0, 999999);
  std::vector<StarRecord> stars;
  for (int i = 0; i < 4000; ++i) stars.push_back({anyRa(random), anySpd(random), magWord(random)});
  const auto around = [&](double raDeg, double decDeg, double spreadDeg, int count) {
    std::uniform_real_distribution<double> offset(-spreadDeg, spreadDeg);
    for (int i = 0; i < count; ++i) {
      const double spd = std::clamp(decDeg + 90 + offset(random), 0.0, 180.0);
      double ra = std::fmod(raDeg + offset(random) + 360, 360);
      if (spd < 1 || spd > 179) ra = anyRa(random) / 360000.0;
      stars.push_back({static_cast<std::int32_t>(ra * 360000),
                       static_cast<std::int32_t>(spd * 360000), magWord(random)});
    }
  };
  around(0, 90, 3, 1500);
  around(0, -90, 3, 1500);
  around(0, 0, 0.5, 800);
  around(0, 52.5, 0.5, 800);
  around(7.5, -7.5, 0.5, 800);
  around(180, -82.5, 0.5, 800);
  around(356.25, 30, 0.05, 800);
  // The first record of a bin, inside a cone whose box begins in that bin:
  // on the record's bin depends whether the target is tried at all.
  stars.push_back({binWidth - 10, 110 * 360000, 0});
  stars.push_back({binWidth + 18, 110 * 360000, 0});
  for (const std::int32_t spd :
       {0, 1, northPole - 1, northPole, zoneHeight * 12, zoneHeight * 23}) {
    stars.push_back({0, spd, 123123});
    stars.push_back({fullCircle - 1, spd, 456});
    stars.push_back({binWidth, spd, 0});
  }
  return stars;
}

// Targets on the poles, on zone and bin boundaries, at right ascension 0,
// twice the same, and some with no star at all.
TargetList crowdedTargets() {
  TargetList list;
  const Target targets[] = {
      {0, 90, 1, 0},
      {123, 90, 0.01, 0},
      {45, -90, 2.5, 0},
      {200, 89.5, 1, 0},
      {10, -89.9, 0.2, 0},
      {0, 0, 0.25, 0},
      {359.99, 0.01, 0.1, 0},
      {0.001, 52.5, 0.3, 0},
      {0, 52.5, 0.3, 0},
      {7.5, -7.5, 0.2, 0},
      {3.75, -7.5, 4, 0},
      {180, -82.5, 0.5, 0},
      {356.25, 30, 0.01, 0},
      {356.25, 30, 0.01, 0},
      {356.25, 30, 30.0 / 3600, 0},
      {100, 20, 1.0 / 3600, 0},
      {250, -45, 0.5 / 3600, 0},
      {0, 89.99, 0.02, 0},
      {359.5, 7.5, 2, 0},
      {90, 0, 10, 0},
      {3.753, 20, 10.0 / 3600, 0},
      {1, 20, 10.0 / 3600, 0},
  };
  std::int64_t row = 0;
  for (Target target : targets) {
    target.row = ++row;
    list.add(target);
  }
  return list;
}

// The cone search's own stars for one target, in the order of the output.
std::vector<FoundStar> coneOf(const Target& target, const FindCatalogue& catalogue,
                              const CrossMatchSettings& settings) {
  SearchQuery options;
  options.raDeg = target.raDeg;
  options.decDeg = target.decDeg;
  options.sizeDeg = target.radiusDeg;
  options.magLimit = settings.magLimit;
  options.band = settings.band;
  std::vector<FoundStar> stars = findCone(options, catalogue);
  std::sort(stars.begin(), stars.end(), [](const FoundStar& a, const FoundStar& b) {
    return a.distArcsec != b.distArcsec ? a.distArcsec < b.distArcsec : starId(a) < starId(b);
  });
  return stars;
}

// Every target's own cone search, in the order of the output.
using Cones = std::vector<std::vector<FoundStar>>;
Cones conesOf(const TargetList& targets, const FindCatalogue& catalogue,
              const CrossMatchSettings& settings) {
  Cones cones;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    cones.push_back(coneOf(targets[t], catalogue, settings));
  }
  return cones;
}

void expectCones(const TargetList& targets, const FindCatalogue& catalogue,
                 const CrossMatchSettings& settings, const Cones& cones,
                 std::size_t leastPairs = 1000) {
  MatchSpool spool(16384 * sizeof(Match), settings.threads);
  crossMatch(targets, catalogue, settings, spool);
  ASSERT_EQ("", spool.finish());
  std::vector<std::vector<FoundStar>> found(targets.size());
  Match match{};
  while (spool.next(match)) found[match.target].push_back(match.star);
  std::size_t pairs = 0;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    SCOPED_TRACE("target " + std::to_string(t + 1));
    // With nearest, the nearest alone must come (others may come after it).
    const std::size_t n =
        settings.nearest ? std::min<std::size_t>(cones[t].size(), 1) : cones[t].size();
    ASSERT_EQ(n, settings.nearest ? std::min(found[t].size(), n) : found[t].size());
    for (std::size_t i = 0; i < n; ++i) {
      const FoundStar& want = cones[t][i];
      EXPECT_EQ(starId(want), starId(found[t][i]));
      EXPECT_EQ(want.distArcsec, found[t][i].distArcsec);
      EXPECT_EQ(want.paDeg, found[t][i].paDeg);
      EXPECT_EQ(want.record.magWord, found[t][i].record.magWord);
    }
    pairs += n;
  }
  EXPECT_GE(pairs, leastPairs);
}

struct Setting {
  int threads;
  std::int64_t bufferRecords;
  std::int64_t pieceRecords;
  SweepMethod method;
};
// Pieces and buffers of a few records cut the bins anywhere; one at a time
// and eight at a time find the same.
const Setting settingsTried[] = {{1, 1 << 16, 1 << 20, SweepMethod::best},
                                 {3, 7, 50, SweepMethod::best},
                                 {8, 1, 13, SweepMethod::single},
                                 {5, 100, 1000, SweepMethod::best},
                                 {2, 333, 4000, SweepMethod::single}};

void expectConesWithEverySetting(const TargetList& targets, const FindCatalogue& catalogue,
                                 std::size_t leastPairs) {
  const Cones cones = conesOf(targets, catalogue, CrossMatchSettings{});
  for (const Setting& c : settingsTried) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, buffer " + std::to_string(c.bufferRecords) +
                 ", pieces " + std::to_string(c.pieceRecords) +
                 (c.method == SweepMethod::single ? ", singly" : ""));
    CrossMatchSettings settings;
    settings.threads = c.threads;
    settings.bufferRecords = c.bufferRecords;
    settings.pieceRecords = c.pieceRecords;
    settings.method = c.method;
    expectCones(targets, catalogue, settings, cones, leastPairs);
  }
  CrossMatchSettings nearest;
  nearest.threads = 4;
  nearest.nearest = true;
  expectCones(targets, catalogue, nearest, cones, 10);
}

TEST(CrossMatch, EveryTargetGetsTheStarsOfItsConeSearch) {
  TempDir dir;
  writeCatalogue(dir.path(), crowdedStars());
  const FindCatalogue catalogue(dir.path());
  const TargetList targets = crowdedTargets();
  expectConesWithEverySetting(targets, catalogue, 1000);
  CrossMatchSettings limited;
  limited.threads = 4;
  limited.magLimit = 12.5;
  limited.band = MagnitudeBand::listing;
  expectCones(targets, catalogue, limited, conesOf(targets, catalogue, limited));
}

// A target list given row by row.
TargetList listOf(const std::vector<Target>& targets) {
  TargetList list;
  std::int64_t row = 0;
  for (Target target : targets) {
    target.row = ++row;
    list.add(target);
  }
  return list;
}

// A comb of stars, one every step units in right ascension and south polar
// distance over a square around a point: stars on every stripe's edge and
// on the edges of the targets' boxes.
void addComb(std::vector<StarRecord>& stars, double raDeg, double decDeg, std::int32_t half,
             std::int32_t step) {
  const auto ra0 = static_cast<std::int32_t>(raDeg * unitsPerDegree);
  const auto spd0 = static_cast<std::int32_t>((decDeg + 90) * unitsPerDegree);
  for (std::int32_t dr = -half; dr <= half; dr += step) {
    for (std::int32_t ds = -half; ds <= half; ds += step) {
      const std::int32_t spd = spd0 + ds;
      if (spd < 0 || spd > northPole) continue;
      stars.push_back({(ra0 + dr + fullCircle) % fullCircle, spd, (dr + ds) & 0xFFFF});
    }
  }
}

// Crowds of small targets sharing their stars, among them a few of every
// size up to far more than a stripe, across right ascension 0, on a zone's
// edge and around both poles, where cones cover the whole circle.
TEST(CrossMatch, StripesAroundCrowdsOfTargets) {
  std::vector<StarRecord> stars;
  addComb(stars, 0, 40, 3000, 53);       // 0.01 degrees a side around ra 0
  addComb(stars, 120, -52.5, 4000, 67);  // across a zone's edge
  addComb(stars, 0, 90, 3000, 53);       // the north pole
  addComb(stars, 210, -89.99, 2000, 47);
  std::mt19937 random(3);
  std::uniform_int_distribution<std::int32_t> anyRa(0, fullCircle - 1);
  for (int i = 0; i < 3000; ++i) {
    stars.push_back({anyRa(random), northPole - static_cast<std::int32_t>(random() % 2000000), 7});
  }
  std::vector<Target> targets;
  std::uniform_real_distribution<double> offset(-0.012, 0.012);
  const auto crowd = [&](double raDeg, double decDeg, int count, double radiusDeg) {
    for (int i = 0; i < count; ++i) {
      // Near a pole, as near as the others elsewhere.
      double dec = decDeg + offset(random);
      if (dec > 90) dec = 180 - dec;
      if (dec < -90) dec = -180 - dec;
      targets.push_back({std::fmod(raDeg + offset(random) + 360, 360), dec, radiusDeg, 0});
    }
  };
  crowd(0, 40, 200, 2.0 / 3600);
  crowd(0, 40, 10, 10.0 / 3600);
  crowd(120, -52.5, 200, 3.0 / 3600);
  crowd(120, -52.5, 3, 0.01);
  crowd(0, 90, 100, 4.0 / 3600);
  crowd(210, -89.99, 60, 3.0 / 3600);
  // Larger than a stripe, up to far larger than a zone.
  const Target large[] = {{0.001, 40.001, 30.0 / 3600, 0},
                          {359.999, 40, 0.2, 0},
                          {120, -52.5, 30.0 / 3600, 0},
                          {120, -52.49, 0.5, 0},
                          {45, 89.999, 0.2, 0},
                          {45, 89.999, 1.5, 0},
                          {200, -90, 0.2, 0}};
  targets.insert(targets.end(), std::begin(large), std::end(large));
  TempDir dir;
  writeCatalogue(dir.path(), stars);
  const FindCatalogue catalogue(dir.path());
  const TargetList list = listOf(targets);
  expectConesWithEverySetting(list, catalogue, 20000);
}

// A table whose bins are not where the right ascensions put them: the
// first record of a bin counted in the bin before. A cone search reads it
// with that bin only, and so does the cross-match.
TEST(CrossMatch, BinsAsTheTableCountsThem) {
  std::vector<StarRecord> stars;
  addComb(stars, 7.5, 20, 3000, 97);
  TempDir dir;
  const std::string zones = writeCatalogue(dir.path(), stars);
  const std::int32_t zone = zoneNumberOf(zoneIndexOfSpd(110 * unitsPerDegree));
  std::array<std::int64_t, binCount> counts{};
  for (const StarRecord& star : stars) ++counts[static_cast<std::size_t>(star.ra / binWidth)];
  // Bin 2 (3.75 to 7.5 degrees) takes the first 300 records of bin 3: the
  // stars of the comb's first five columns past 7.5 degrees.
  counts[1] += 300;
  counts[2] -= 300;
  writeFile(zones + acceleratorFileName(zone), acceleratorText(counts));
  std::vector<Target> targets;
  for (int i = -6; i <= 6; ++i) {
    targets.push_back({7.5 + i * 0.001, 20, 0.004, 0});
    targets.push_back({7.5 + i * 0.0007, 20.002, 0.0015, 0});
  }
  // Boxes that begin just past 7.5 degrees, in bin 3 alone.
  targets.push_back({7.5013, 20, 0.001, 0});
  targets.push_back({7.503, 20.001, 0.0025, 0});
  const FindCatalogue catalogue(dir.path());
  expectConesWithEverySetting(listOf(targets), catalogue, 1000);
}

TEST(CrossMatch, TouchedBins) {
  TargetList list;
  list.add({1, 10, 0.1, 1});       // zone 13, bin 1
  list.add({3.75, 10, 0.1, 2});    // bins 1 and 2 (the cone's box reaches 3.65)
  list.add({359.9, -10, 0.2, 3});  // zone 10, bins 96 and 1 (across 0)
  list.add({0, 90, 0.1, 4});       // zone 23, every bin
  const TouchedBins touched = touchedBins(list.targets());
  std::vector<std::pair<int, int>> all;
  for (int k = 0; k < zoneCount; ++k) {
    for (int b = 1; b <= binCount; ++b) {
      if (touched[static_cast<std::size_t>(k)][static_cast<std::size_t>(b - 1)] && k != 23) {
        all.emplace_back(k, b);
      }
    }
  }
  EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 1}, {10, 96}, {13, 1}, {13, 2}}), all);
  EXPECT_EQ(std::count(touched[23].begin(), touched[23].end(), true), binCount);
}

}  // namespace
}  // namespace vesk
