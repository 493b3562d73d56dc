#include "search/match_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk {
namespace {

// Targets at a pole whose cones cover the whole circle of the polar zone:
// one interval each for the zone, set apart from the others and never
// copied into the pieces, whatever their number; the pieces then read every
// record of the zone.
TEST(MatchPlan, ConesAroundAPoleAreOneIntervalForTheZone) {
  test::ScratchDir dir;
  std::vector<StarRecord> stars;
  for (std::int32_t i = 0; i < 3000; ++i) {
    stars.push_back({i * (fullCircle / 3000), northPole - 1 - i * 700, 0});
  }
  test::writeStarFile(dir.file("zone1725.cat"), stars);
  std::vector<std::int32_t> counts(binCount, 0);
  for (const StarRecord& star : stars) ++counts[static_cast<std::size_t>(star.ra / binWidth)];
  const AcceleratorTable table = test::tableOf(counts);
  const StarFile file(dir.file("zone1725.cat"));

  std::vector<ZoneInterval> all;
  for (std::uint32_t t = 0; t < 5000; ++t) {
    coneIntervals({t * 0.07, 89.99 + t % 10 * 0.001, 0.05 + t % 7 * 0.01, t + 1}, t, all);
  }
  for (std::uint32_t t = 5000; t < 5040; ++t) {
    coneIntervals({t * 9.0 - 44995.5, 84, 0.01, t + 1}, t, all);
  }
  std::vector<Interval> zone;
  for (const ZoneInterval& z : all) {
    ASSERT_EQ(23, z.zoneIndex);
    zone.push_back(z.interval);
  }
  std::sort(zone.begin(), zone.end(), startsBefore);
  ZonePlan plan;
  plan.zoneIndex = 23;
  arrangeIntervals(plan, zone, table);
  EXPECT_EQ(5000u, plan.full.size());
  EXPECT_EQ(40u, plan.intervals.size());
  ASSERT_EQ(1u, plan.runs.size());
  EXPECT_EQ(1, plan.runs[0].binFirst);
  EXPECT_EQ(binCount, plan.runs[0].binLast);

  ASSERT_EQ(ScanStatus::ok, findRanges(plan, file, table, 4096));
  PieceSizes sizes;
  sizes.mostRecords = 200;
  ASSERT_EQ(ScanStatus::ok, cutPieces(plan, file, sizes));
  std::int64_t records = 0;
  for (const MatchPiece& piece : plan.pieces) {
    EXPECT_EQ(records, piece.position);
    records += piece.count;
  }
  EXPECT_EQ(3000, records);
  // Each small interval in the pieces its right ascensions meet, no more
  // than twice; none of the polar ones.
  EXPECT_LE(plan.pieceIntervals.size(), 2 * plan.intervals.size());
  EXPECT_GE(plan.pieceIntervals.size(), plan.intervals.size());
}

}  // namespace
}  // namespace vesk
