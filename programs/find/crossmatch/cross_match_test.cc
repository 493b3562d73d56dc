// The cross-match engine in-process: for every target the stars that its
// own cone search finds, pair for pair and bit for bit, whatever the number
// of threads and however the reading is cut into pieces.

#include "find/crossmatch/cross_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "find/find_test_support.h"
#include "find/search/cone_search.h"

namespace vesk {
namespace {

using findtest::TempDir;
using findtest::writeCatalogue;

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

void expectConesOfTargets(const TargetList& targets, const FindCatalogue& catalogue,
                          const CrossMatchSettings& settings) {
  MatchSpool spool(64 * sizeof(Match));
  crossMatch(targets, catalogue, settings, spool);
  ASSERT_EQ("", spool.finish());
  std::vector<std::vector<FoundStar>> found(targets.size());
  Match match{};
  while (spool.next(match)) found[match.target].push_back(match.star);
  std::size_t pairs = 0;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    SCOPED_TRACE("target " + std::to_string(t + 1));
    const std::vector<FoundStar> want = coneOf(targets[t], catalogue, settings);
    ASSERT_EQ(want.size(), found[t].size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(starId(want[i]), starId(found[t][i]));
      EXPECT_EQ(want[i].distArcsec, found[t][i].distArcsec);
      EXPECT_EQ(want[i].paDeg, found[t][i].paDeg);
      EXPECT_EQ(want[i].record.magWord, found[t][i].record.magWord);
    }
    pairs += want.size();
  }
  EXPECT_GT(pairs, 1000u);
}

TEST(CrossMatch, EveryTargetGetsTheStarsOfItsConeSearch) {
  TempDir dir;
  writeCatalogue(dir.path(), crowdedStars());
  const FindCatalogue catalogue(dir.path());
  const TargetList targets = crowdedTargets();
  struct Case {
    int threads;
    std::int64_t bufferRecords;
    std::int64_t pieceRecords;
  };
  // Pieces and buffers of a few records cut the bins anywhere.
  const Case cases[] = {{1, 1 << 16, 1 << 20}, {3, 7, 50}, {8, 1, 13}, {5, 100, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, buffer " + std::to_string(c.bufferRecords) +
                 ", pieces " + std::to_string(c.pieceRecords));
    CrossMatchSettings settings;
    settings.threads = c.threads;
    settings.bufferRecords = c.bufferRecords;
    settings.pieceRecords = c.pieceRecords;
    expectConesOfTargets(targets, catalogue, settings);
  }
  CrossMatchSettings limited;
  limited.threads = 4;
  limited.magLimit = 12.5;
  limited.band = MagnitudeBand::listing;
  expectConesOfTargets(targets, catalogue, limited);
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
