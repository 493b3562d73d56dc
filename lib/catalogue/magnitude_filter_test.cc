/*
 * Checks the listing rules on hand-picked words, then checks that MagnitudeFilter's tables and
 * bounds agree with them. listedPlainly, which unpacks the word and runs sexagesimalVariant, is
 * the reference; lists and listedByBounds must give its answer for every pair of digit groups
 * under each limit from edgeLimits.
 */
#include "catalogue/magnitude_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "catalogue/star_decoding.h"

namespace vesk {
namespace {

TEST(SexagesimalVariant, ChoosesTheLineByTheClassesAndTheLimit) {
  struct Case {
    std::int32_t magWord;
    float maglim;
    LineVariant want;
  };
  // The low three digits give magRed and the next three magBlue, in tenths: 131'123 is magRed 12.3
  // and magBlue 13.1, so a limit of 12.3 rejects it and 12.31 accepts it.
  const Case cases[] = {
      {131'123, 99.99f, LineVariant::full},
      {131'123, 12.3f, LineVariant::none},  // equal to the limit
      {131'123, 12.31f, LineVariant::full},
      {131'000, 13.2f, LineVariant::onlyBlue},
      {131'000, 13.0f, LineVariant::none},  // XB tests magBlue
      {131'999, 13.2f, LineVariant::onlyBlue},
      {999'123, 12.31f, LineVariant::onlyRed},
      {123, 12.31f, LineVariant::onlyRed},
      {990'123, 99.99f, LineVariant::none},  // magBlue exactly 99.0
      {123'990, 99.99f, LineVariant::none},  // magRed exactly 99.0
      {999'999, 99.99f, LineVariant::none},
      {0, 99.99f, LineVariant::none},
      {131'123, 0.0f, LineVariant::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magWord);
    const Magnitudes m = unpackMagnitudes(c.magWord);
    EXPECT_EQ(c.want, sexagesimalVariant(markMissing(m.magRed), markMissing(m.magBlue), c.maglim));
  }
}

// The bounds' rule, as MagnitudeFilter::Bounds states it.
bool listedByBounds(std::int32_t magWord, const MagnitudeFilter::Bounds& bounds) {
  // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32 bits.
  const std::int64_t w = magWord < 0 ? -std::int64_t{magWord} : magWord;
  const std::int64_t red = w % 1000;
  // The second remainder drops the millions, which play no part in the judgement.
  const std::int64_t blue = w / 1000 % 1000;
  const bool redAbsent = red == 0 || red > 990;
  return (red >= 1 && red < bounds.redBelow && blue != 990) ||
         (redAbsent && blue >= 1 && blue < bounds.blueBelow);
}

bool listedPlainly(std::int32_t magWord, float maglim) {
  const Magnitudes m = unpackMagnitudes(magWord);
  return sexagesimalVariant(markMissing(m.magRed), markMissing(m.magBlue), maglim) !=
         LineVariant::none;
}

// Limits on and around the edges: none and all, the 99s, the magnitudes of
// single digit groups and the floats next to them.
std::vector<float> edgeLimits() {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  std::vector<float> limits = {0.0f,
                               -0.0f,
                               -1.0f,
                               -0x1p-149f,
                               0x1p-149f,
                               99.0f,
                               99.99f,
                               99.9f,
                               100.0f,
                               1e30f,
                               infinity,
                               -infinity,
                               std::numeric_limits<float>::quiet_NaN()};
  for (const std::int32_t group : {1, 2, 99, 100, 123, 131, 500, 989, 990, 991, 999}) {
    for (const float magnitude :
         {unpackMagnitudes(group).magRed, unpackMagnitudes(group * 1000).magBlue}) {
      // The comparison is strict: for a present magnitude, a limit equal to it or one float below
      // must leave the group out, while one float above must let it in.
      limits.push_back(magnitude);
      limits.push_back(std::nextafter(magnitude, -infinity));
      limits.push_back(std::nextafter(magnitude, infinity));
    }
  }
  return limits;
}

// Every pair of digit groups, each with other millions and either sign.
TEST(MagnitudeFilter, TableAndBoundsListWhatTheListingTestListsForEveryPairOfGroups) {
  for (const float maglim : edgeLimits()) {
    SCOPED_TRACE(maglim);
    const MagnitudeFilter filter(maglim);
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(filter.bounds().has_value());
    const MagnitudeFilter::Bounds bounds = *filter.bounds();
    EXPECT_LE(bounds.redBelow, 990);
    EXPECT_LE(bounds.blueBelow, 990);
    int mismatches = 0;
    for (std::int32_t blue = 0; blue < 1000; ++blue) {
      for (std::int32_t red = 0; red < 1000; ++red) {
        // Spreads the millions over 0 to 2146, so that the word stays within 32 bits: it is at
        // most 2,146,999,999. Red 123 and blue 131 give 2564 % 2147 = 417, hence 417,131,123, kept
        // positive because 254 is even.
        const std::int32_t millions = (7 * red + 13 * blue) % 2147;
        const std::int32_t magnitude = millions * 1'000'000 + blue * 1000 + red;
        const std::int32_t magWord = (red + blue) % 2 == 0 ? magnitude : -magnitude;
        const bool plainly = listedPlainly(magWord, maglim);
        // The count rises only on a mismatch, and only the first five are printed, so that a wrong
        // table does not flood the output.
        if ((filter.lists(magWord) != plainly || listedByBounds(magWord, bounds) != plainly) &&
            ++mismatches <= 5) {
          ADD_FAILURE() << "magWord " << magWord;
        }
      }
    }
    EXPECT_EQ(0, mismatches);
    // No absolute value in 32 bits: taken as 2,147,483,648.
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // The groups of this word are red 648 and blue 483.
    EXPECT_EQ(listedPlainly(lowest, maglim), filter.lists(lowest));
    EXPECT_EQ(listedPlainly(lowest, maglim), listedByBounds(lowest, bounds));
  }
}

}  // namespace
}  // namespace vesk
