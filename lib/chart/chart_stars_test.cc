#include "chart/chart_stars.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A star with the same red and blue magnitude (tenths), or none.
FoundStar starOf(std::optional<int> tenths, std::int64_t recordNumber) {
  const std::int32_t word = tenths ? *tenths * 1000 + *tenths : 0;
  return FoundStar{StarRecord{0, 0, word}, 0, recordNumber, 0, 0};
}

std::vector<std::int64_t> idsOf(const ChartSelection& selection) {
  std::vector<std::int64_t> ids;
  for (const FoundStar& star : selection.stars) ids.push_back(starId(star));
  return ids;
}

TEST(ChartStars, WhichStarsAChartDraws) {
  struct Case {
    const char* what;
    std::vector<std::optional<int>> tenths;  // star i has record number i + 1
    std::optional<double> limit;
    std::size_t most;
    std::vector<std::int64_t> want;  // brightest first
    std::optional<double> wantLimit;
  };
  const Case cases[] = {
      {"few: every star, one without a magnitude last",
       {120, std::nullopt, 95, 120},
       std::nullopt,
       4,
       {3, 1, 4, 2},
       std::nullopt},
      {"more than most: the faintest tenth that keeps at most most",
       {120, 121, 95, 123, 130},
       std::nullopt,
       3,
       {3, 1, 2},  // brighter than 12.3: three stars; 12.4 would keep four
       12.3},
      {"more than most with one without: that one left out",
       {120, std::nullopt, 95},
       std::nullopt,
       2,
       {3, 1},
       std::nullopt},
      {"a tie at the edge: both left out", {100, 110, 110, 120}, std::nullopt, 2, {1}, 11.0},
      {"a limit: those brighter than it, without a magnitude never",
       {120, std::nullopt, 95, 123},
       12.3,
       2000,
       {3, 1},
       12.3},
      {"a limit with nothing brighter", {120}, 5.0, 2000, {}, 5.0},
      {"one tenth holds more than most: the first of it by id",
       {150, 150, 150, 150},
       std::nullopt,
       2,
       {1, 2},
       15.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChartStars chosen(MagnitudeBand::red, c.limit, c.most);
    for (std::size_t i = 0; i < c.tenths.size(); ++i) {
      chosen.add(starOf(c.tenths[i], static_cast<std::int64_t>(i) + 1));
    }
    const ChartSelection selection = chosen.select();
    EXPECT_EQ(c.want, idsOf(selection));
    EXPECT_EQ(c.wantLimit, selection.limit);
    EXPECT_EQ(static_cast<std::int64_t>(c.tenths.size()), selection.given);
  }
}

// However many stars come, no more than mostChartStars are kept, and those
// are the brightest: of 100,000 stars of 0.1 to 10.0 (1,000 of each tenth),
// all brighter than the limit, the 20,000 brighter than 2.1.
TEST(ChartStars, MemoryIsBoundedWhateverTheNumber) {
  ChartStars chosen(MagnitudeBand::red, 50.0);
  for (std::int64_t i = 0; i < 100000; ++i) {
    chosen.add(starOf(static_cast<int>(100 - i % 100), i + 1));
  }
  const ChartSelection selection = chosen.select();
  EXPECT_EQ(mostChartStars, selection.stars.size());
  EXPECT_EQ(2.1, selection.limit);
  EXPECT_EQ(100000, selection.given);
  EXPECT_EQ(0.1, bandMagnitude(selection.stars.front().record, MagnitudeBand::red));
  EXPECT_EQ(2.0, bandMagnitude(selection.stars.back().record, MagnitudeBand::red));
}

// The combined band counts in eightieths: a star of 12.2875 is below a
// limit of 12.3, one of 12.3 is not.
TEST(ChartStars, TheCombinedBandInEightieths) {
  // Red 12.0 and blue 12.8 make 12.0 + 0.375 x 0.8 = 12.3 (984/80); red 11.9
  // and blue 12.9 make 12.275 (982/80).
  ChartStars chosen(MagnitudeBand::combined, std::nullopt, 1);
  chosen.add(FoundStar{StarRecord{0, 0, 128120}, 0, 1, 0, 0});
  chosen.add(FoundStar{StarRecord{0, 0, 129119}, 0, 2, 0, 0});
  const ChartSelection selection = chosen.select();
  EXPECT_EQ(std::vector<std::int64_t>{2}, idsOf(selection));
  EXPECT_EQ(12.3, selection.limit);
}

}  // namespace
}  // namespace vesk
