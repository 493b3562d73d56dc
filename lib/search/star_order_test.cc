/*
 * Checks the strict magnitude test and the star sort against tables of hand-worked cases. Each
 * table row runs through one loop with non-fatal expectations, so a failing row does not hide
 * those after it. The sort cases build stars with a helper and compare only the resulting ids.
 */
#include "search/star_order.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// With the zeros filled in here, a star's id equals its recordNumber, so expected orders can be
// written as record numbers.
FoundStar star(std::int64_t recordNumber, std::int32_t ra, std::int32_t spd, std::int32_t magWord,
               double dist = 0) {
  return FoundStar{{ra, spd, magWord}, 0, recordNumber, dist, 0};
}

std::vector<std::int64_t> idsOf(const std::vector<FoundStar>& stars) {
  std::vector<std::int64_t> ids;
  for (const FoundStar& s : stars) ids.push_back(starId(s));
  return ids;
}

TEST(BrighterThan, EachBand) {
  struct Case {
    std::int32_t magWord;
    MagnitudeBand band;
    double limit;
    bool want;
  };
  // In magWord the thousands hold blue and the last three digits red, in tenths, and 0 means
  // missing. 131123 is blue 13.1 and red 12.3, so combined is 12.3 + 0.375 * 0.8 = 12.6, or 1008
  // eightieths.
  const Case cases[] = {
      {131123, MagnitudeBand::red, 12.4, true},
      {131123, MagnitudeBand::red, 12.3, false},  // strictly brighter
      {131123, MagnitudeBand::blue, 13.1, false},
      {131123, MagnitudeBand::blue, 13.11, true},
      {131123, MagnitudeBand::combined, 12.6, false},  // 12.6 exactly
      {131123, MagnitudeBand::combined, 12.61, true},
      {123, MagnitudeBand::blue, 99, false},  // no blue magnitude
      {123, MagnitudeBand::combined, 12.31, true},
      {123000, MagnitudeBand::combined, 12.31, true},
      {0, MagnitudeBand::combined, 99, false},
      {990123, MagnitudeBand::blue, 99.5, false},
      // vesk's test: red, or blue when red is missing, in single precision.
      {131123, MagnitudeBand::listing, 12.4, true},
      {131123, MagnitudeBand::listing, 12.3, false},
      {123000, MagnitudeBand::listing, 12.4, true},
      {123, MagnitudeBand::listing, 12.4, true},
      {0, MagnitudeBand::listing, 99.99, false},
      // A red group of 990 is neither present nor missing for vesk.
      {123990, MagnitudeBand::listing, 99.99, false},
      {123990, MagnitudeBand::combined, 99.99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.magWord << " " << static_cast<int>(c.band) << " " << c.limit);
    EXPECT_EQ(c.want, brighterThan({0, 0, c.magWord}, c.band, c.limit));
  }
}

TEST(SortStars, EachKeyTiesByIdMissingLast) {
  // Stars 4 and 1 share spd 30, and 5 and 3 share both magnitudes, each pair with the higher id
  // first, so a merely stable sort fails.
  const std::vector<FoundStar> found{
      star(5, 300, 40, 131123, 2.5),  // red 12.3, blue 13.1, combined 12.6
      star(2, 100, 50, 123000, 1.0),  // blue 12.3 only
      star(4, 100, 30, 0, 1.0),       // no magnitude
      star(1, 200, 30, 110, 3.0),     // red 11.0 only
      star(3, 200, 60, 131123, 0.5),
  };
  const struct {
    SortKey key;
    std::vector<std::int64_t> want;
  } cases[] = {
      {SortKey::catalogue, {5, 2, 4, 1, 3}}, {SortKey::distance, {3, 2, 4, 5, 1}},
      {SortKey::ra, {2, 4, 1, 3, 5}},        {SortKey::dec, {1, 4, 5, 2, 3}},
      {SortKey::red, {1, 3, 5, 2, 4}},       {SortKey::blue, {2, 3, 5, 1, 4}},
      {SortKey::combined, {1, 2, 3, 5, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // sortStars works in place, so each key starts from a fresh copy in found order.
    std::vector<FoundStar> stars = found;
    sortStars(stars, c.key);
    EXPECT_EQ(c.want, idsOf(stars));
  }
}

}  // namespace
}  // namespace vesk
