// The cross-match engine in-process: for every target the stars that its
// own cone search finds, pair for pair and bit for bit, whatever the number
// of threads and however the reading is cut into pieces.

#include "search/cross_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

#include "search/match_spool.h"
#include "search/star_search.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk {
namespace {

using TempDir = test::ScratchDir;
using test::writeCatalogue;
using test::writeFile;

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
std::vector<Target> crowdedTargets() {
  std::vector<Target> list;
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
    list.push_back(target);
  }
  return list;
}

// Every row a sink is handed, kept.
class Rows : public StarSink {
 public:
  bool take(StarBatch& batch) override {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::int64_t id = batch.ids[i];
      found.push_back({batch.targets.empty() ? 0 : batch.targets[i],
                       {{batch.ra[i], batch.spd[i], batch.magWord[i]},
                        starZone(id),
                        starRecord(id),
                        batch.distArcsec.empty() ? 0.0 : batch.distArcsec[i],
                        batch.paDeg.empty() ? 0.0 : batch.paDeg[i]}});
    }
    return true;
  }
  std::vector<Match> found;
};

// The cone search's own stars for one target, in the order of the output.
std::vector<FoundStar> coneOf(const Target& target, const Catalogue& catalogue,
                              const CrossMatchRequest& settings) {
  SearchRequest request;
  request.query.shape = SearchShape::cone;
  request.query.raDeg = target.raDeg;
  request.query.decDeg = target.decDeg;
  request.query.sizeDeg = target.radiusDeg;
  request.query.magLimit = settings.magLimit;
  request.query.band = settings.band;
  request.sort = SortKey::distance;
  request.distances = true;
  request.positionAngles = true;
  request.threads = 1;
  Rows rows;
  const SearchSummary summary = runSearch(catalogue, request, rows);
  EXPECT_TRUE(summary.status.ok()) << summary.status.words;
  std::vector<FoundStar> stars;
  for (const Match& row : rows.found) stars.push_back(row.star);
  return stars;
}

// Every target's own cone search, in the order of the output.
using Cones = std::vector<std::vector<FoundStar>>;
Cones conesOf(const std::vector<Target>& targets, const Catalogue& catalogue,
              const CrossMatchRequest& request) {
  Cones cones;
  for (const Target& target : targets) cones.push_back(coneOf(target, catalogue, request));
  return cones;
}

// The cross-match's rows: for each target its cone's stars (the nearest
// alone with nearest), or a row of id 0 for a target without a star with
// unmatched, in the order of the targets.
void expectCones(const std::vector<Target>& targets, const Catalogue& catalogue,
                 const CrossMatchRequest& request, const Cones& cones,
                 std::size_t leastPairs = 1000) {
  Rows rows;
  const SearchSummary summary = runCrossMatch(catalogue, targets, request, rows);
  ASSERT_TRUE(summary.status.ok()) << summary.status.words;
  std::vector<Match> want;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (cones[t].empty() && request.unmatched) want.push_back({t, {}});
    const std::size_t n = request.match == MatchMode::nearest
                              ? std::min<std::size_t>(cones[t].size(), 1)
                              : cones[t].size();
    for (std::size_t i = 0; i < n; ++i) want.push_back({t, cones[t][i]});
  }
  ASSERT_EQ(want.size(), rows.found.size());
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Match& w = want[i];
    const Match& got = rows.found[i];
    SCOPED_TRACE("row " + std::to_string(i) + ", target " + std::to_string(w.target + 1));
    ASSERT_EQ(w.target, got.target);
    ASSERT_EQ(w.star.recordNumber == 0 ? 0 : starId(w.star), starId(got.star));
    EXPECT_EQ(w.star.distArcsec, got.star.distArcsec);
    EXPECT_EQ(w.star.paDeg, got.star.paDeg);
    EXPECT_EQ(w.star.record.magWord, got.star.record.magWord);
    if (w.star.recordNumber != 0) ++pairs;
  }
  EXPECT_EQ(static_cast<std::int64_t>(rows.found.size()), summary.rows);
  EXPECT_GE(pairs, leastPairs);
}

struct Setting {
  int threads;
  std::int64_t bufferRecords;
  std::int64_t pieceRecords;
  SweepMethod method;
  std::size_t spoolMatches;  // held in memory before runs go to the file
};
// Pieces and buffers of a few records cut the bins anywhere; one at a time
// and eight at a time find the same; the matches spilled to the file or not.
const Setting settingsTried[] = {{1, 1 << 16, 1 << 20, SweepMethod::best, 1 << 20},
                                 {3, 7, 50, SweepMethod::best, 16384},
                                 {8, 1, 13, SweepMethod::single, 16384},
                                 {5, 100, 1000, SweepMethod::best, 300},
                                 {2, 333, 4000, SweepMethod::single, 16384}};

void expectConesWithEverySetting(const std::vector<Target>& targets, const Catalogue& catalogue,
                                 std::size_t leastPairs) {
  const Cones cones = conesOf(targets, catalogue, CrossMatchRequest{});
  for (const Setting& c : settingsTried) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, buffer " + std::to_string(c.bufferRecords) +
                 ", pieces " + std::to_string(c.pieceRecords) +
                 (c.method == SweepMethod::single ? ", singly" : ""));
    CrossMatchRequest request;
    request.threads = c.threads;
    request.bufferRecords = c.bufferRecords;
    request.pieceRecords = c.pieceRecords;
    request.method = c.method;
    request.spoolMemoryBytes = c.spoolMatches * sizeof(Match);
    request.batchRows = 1000;
    expectCones(targets, catalogue, request, cones, leastPairs);
  }
  CrossMatchRequest nearest;
  nearest.threads = 4;
  nearest.match = MatchMode::nearest;
  nearest.unmatched = true;
  nearest.batchRows = 7;
  expectCones(targets, catalogue, nearest, cones, 10);
}

Catalogue openedAt(const std::string& directory) {
  Catalogue catalogue;
  const SearchStatus opened = catalogue.open(directory);
  EXPECT_TRUE(opened.ok()) << opened.words;
  return catalogue;
}

TEST(CrossMatch, EveryTargetGetsTheStarsOfItsConeSearch) {
  TempDir dir;
  writeCatalogue(dir.path(), crowdedStars());
  const Catalogue catalogue = openedAt(dir.path());
  const std::vector<Target> targets = crowdedTargets();
  expectConesWithEverySetting(targets, catalogue, 1000);
  CrossMatchRequest limited;
  limited.threads = 4;
  limited.magLimit = 12.5;
  limited.band = MagnitudeBand::listing;
  limited.unmatched = true;
  expectCones(targets, catalogue, limited, conesOf(targets, catalogue, limited));
}

// Targets numbered row by row.
std::vector<Target> listOf(std::vector<Target> targets) {
  std::int64_t row = 0;
  for (Target& target : targets) target.row = ++row;
  return targets;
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
  const Catalogue catalogue = openedAt(dir.path());
  const std::vector<Target> list = listOf(targets);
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
  const Catalogue catalogue = openedAt(dir.path());
  expectConesWithEverySetting(listOf(targets), catalogue, 1000);
}

TEST(CrossMatch, TouchedBins) {
  const std::vector<Target> list{
      {1, 10, 0.1, 1},       // zone 13, bin 1
      {3.75, 10, 0.1, 2},    // bins 1 and 2 (the cone's box reaches 3.65)
      {359.9, -10, 0.2, 3},  // zone 10, bins 96 and 1 (across 0)
      {0, 90, 0.1, 4},       // zone 23, every bin
  };
  const TouchedBins touched = touchedBins(list);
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

// A few targets with thousands of stars each, so that their matches fill
// a spool of a few dozen many times over.
struct Crowd {
  TempDir dir;
  Catalogue catalogue;
  std::vector<Target> targets;
  Crowd() {
    std::vector<StarRecord> stars;
    addComb(stars, 40, 10, 3000, 31);
    addComb(stars, 200, -60, 3000, 31);
    writeCatalogue(dir.path(), stars);
    catalogue = openedAt(dir.path());
    targets = listOf({{40, 10, 0.006, 0}, {40.001, 10, 0.004, 0}, {200, -60, 0.008, 0}});
  }
};

// With nearest only each target's nearest of each piece is kept while
// matching: nothing goes to the temporary file where every pair would.
TEST(CrossMatch, TheNearestAloneIsKept) {
  const Crowd crowd;
  CrossMatchRequest request;
  request.threads = 3;
  request.pieceRecords = 2000;
  request.spoolMemoryBytes = 300 * sizeof(Match);
  Rows all;
  const SearchSummary every = runCrossMatch(crowd.catalogue, crowd.targets, request, all);
  ASSERT_TRUE(every.status.ok());
  EXPECT_GT(every.runsSpilled, 10u);
  request.match = MatchMode::nearest;
  Rows nearest;
  const SearchSummary first = runCrossMatch(crowd.catalogue, crowd.targets, request, nearest);
  ASSERT_TRUE(first.status.ok());
  EXPECT_EQ(0u, first.runsSpilled);
  ASSERT_EQ(3u, nearest.found.size());
  std::size_t at = 0;
  for (const Match& row : nearest.found) {
    while (all.found[at].target != row.target) ++at;
    EXPECT_EQ(starId(all.found[at].star), starId(row.star));
  }
}

// A temporary file that cannot be written ends the cross-match at its
// first write, in the file's words, with the pieces after it not read.
TEST(CrossMatch, ATemporaryFileThatFailsStopsTheThreads) {
  const Crowd crowd;
  CrossMatchRequest request;
  request.threads = 1;
  request.pieceRecords = 500;
  request.spoolMemoryBytes = 60 * sizeof(Match);
  Rows whole;
  const SearchSummary complete = runCrossMatch(crowd.catalogue, crowd.targets, request, whole);
  ASSERT_TRUE(complete.status.ok());
  request.temporaryDirectory = "/nonexistent/dir";
  Rows none;
  const SearchSummary failed = runCrossMatch(crowd.catalogue, crowd.targets, request, none);
  EXPECT_EQ(SearchFailure::temporaryFile, failed.status.failure);
  EXPECT_EQ("cannot write a temporary file in /nonexistent/dir (No such file or directory)",
            failed.status.words);
  EXPECT_TRUE(none.found.empty());
  EXPECT_LT(failed.bytesRead * 4, complete.bytesRead);
}

// A cancelled cross-match stops; a disk that is refused is not read.
TEST(CrossMatch, CancelledAndRefused) {
  const Crowd crowd;
  std::atomic<bool> cancel{true};
  SearchHooks hooks;
  hooks.cancel = &cancel;
  Rows rows;
  const SearchSummary cancelled =
      runCrossMatch(crowd.catalogue, crowd.targets, CrossMatchRequest{}, rows, hooks);
  EXPECT_EQ(SearchFailure::cancelled, cancelled.status.failure);
  EXPECT_TRUE(rows.found.empty());

  TempDir dir;
  std::vector<StarRecord> stars;
  addComb(stars, 40, 10, 300, 31);
  std::array<std::int32_t, zoneCount> disks{};
  disks[13] = 5;
  writeCatalogue(dir.path(), stars, "zones/", disks);
  const Catalogue onDisk = openedAt(dir.path());
  std::vector<std::pair<std::int32_t, std::int32_t>> asked;
  SearchHooks refusing;
  refusing.requestDisk = [&asked](std::int32_t disk, std::int32_t zone) {
    asked.emplace_back(disk, zone);
    return false;
  };
  const SearchSummary refused =
      runCrossMatch(onDisk, listOf({{40, 10, 0.001, 0}}), CrossMatchRequest{}, rows, refusing);
  EXPECT_EQ(SearchFailure::diskRefused, refused.status.failure);
  EXPECT_EQ("disk 5 is not there (it holds zone0975.acc)", refused.status.words);
  EXPECT_EQ((std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 975}}), asked);
  EXPECT_EQ(0, refused.bytesRead);
}

}  // namespace
}  // namespace vesk
