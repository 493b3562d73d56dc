#include "catalogue/star_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vesk {
namespace {

// Expected values were worked out by hand with exact rational arithmetic,
// rounding each step to a 64-bit significand (positions) or to single
// precision, and are written as hex literals so that no decimal conversion
// stands between them and the bits compared.

std::string caseName(std::int32_t a, std::int32_t b) {
  return std::to_string(a) + " " + std::to_string(b);
}

TEST(SexagesimalPosition, SplitsBothCoordinatesInExtendedPrecision) {
  struct Case {
    std::int32_t ra;
    std::int32_t spd;
    SexagesimalPosition want;
  };
  const Case cases[] = {
      {0, 32'400'000, {0, 0, 0.0f, false, 0, 0, 0.0f}},
      // No range check: a full circle is 24 hours; the south pole is -90.
      {129'600'000, 0, {24, 0, 0.0f, true, 90, 0, 0.0f}},
      // 5 h 3 min exactly; the declination -0.05 keeps its sign with 0
      // degrees and leaves 9.9896e-15 arcseconds (a double-precision
      // evaluation would give 5 h 2 min 60 s and 2' 60").
      {27'270'000, 32'382'000, {5, 3, 0.0f, true, 0, 3, 0x1.67e98p-47f}},
      // 1 h 2 min exactly: h = 31/30 rounds below, so the minute before with
      // 60 seconds (double precision would give 1 h 2 min 0 s).
      {5'580'000, 64'800'000, {1, 1, 60.0f, false, 90, 0, 0.0f}},
      // 12 h 34 min 56.78933... s and -5 12' 34.56".
      {67'945'184, 30'524'544, {12, 34, 0x1.c6508ep+5f, true, 5, 12, 0x1.147ae2p+5f}},
  };
  for (const Case& c : cases) {
    for (const auto position : {extendedSexagesimalPosition, sexagesimalPosition}) {
      SCOPED_TRACE(caseName(c.ra, c.spd));
      const SexagesimalPosition got = position(c.ra, c.spd);
      EXPECT_EQ(c.want.raHours, got.raHours);
      EXPECT_EQ(c.want.raMinutes, got.raMinutes);
      EXPECT_EQ(c.want.raSeconds, got.raSeconds);
      EXPECT_EQ(c.want.decNegative, got.decNegative);
      EXPECT_EQ(c.want.decDegrees, got.decDegrees);
      EXPECT_EQ(c.want.decMinutes, got.decMinutes);
      EXPECT_EQ(c.want.decSeconds, got.decSeconds);
    }
  }
}

// Field by field, the seconds by their bits (so -0 and 0 differ).
bool sameFields(const SexagesimalPosition& a, const SexagesimalPosition& b) {
  return a.raHours == b.raHours && a.raMinutes == b.raMinutes &&
         std::bit_cast<std::uint32_t>(a.raSeconds) == std::bit_cast<std::uint32_t>(b.raSeconds) &&
         a.decNegative == b.decNegative && a.decDegrees == b.decDegrees &&
         a.decMinutes == b.decMinutes &&
         std::bit_cast<std::uint32_t>(a.decSeconds) == std::bit_cast<std::uint32_t>(b.decSeconds);
}

std::string describe(const SexagesimalPosition& p) {
  char text[160];
  std::snprintf(text, sizeof text, "%d h %d min %a s, %c %d deg %d' %a\"", p.raHours, p.raMinutes,
                static_cast<double>(p.raSeconds), p.decNegative ? '-' : '+', p.decDegrees,
                p.decMinutes, static_cast<double>(p.decSeconds));
  return text;
}

// Every right ascension 0 to 129,600,000 and every south polar distance 0 to
// 64,800,000, each met at least once (spd runs through its range twice beside
// ra), on every core.
TEST(SexagesimalPosition, GivesTheExtendedStepsFieldsForEveryPositionInRange) {
  constexpr std::int64_t fullCircle = 129'600'000;
  constexpr std::int64_t northPole = 64'800'000;
  const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::int64_t> mismatches{0};
  std::atomic<std::int64_t> firstMismatch{fullCircle + 1};
  const auto check = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
      const auto ra = static_cast<std::int32_t>(i);
      const auto spd = static_cast<std::int32_t>(i % (northPole + 1));
      if (!sameFields(extendedSexagesimalPosition(ra, spd), sexagesimalPosition(ra, spd))) {
        ++mismatches;
        std::int64_t first = firstMismatch.load();
        while (i < first && !firstMismatch.compare_exchange_weak(first, i)) {
        }
      }
    }
  };
  std::vector<std::thread> threads;
  const std::int64_t count = fullCircle + 1;
  for (unsigned t = 0; t < threadCount; ++t) {
    threads.emplace_back(check, count * t / threadCount, count * (t + 1) / threadCount);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
  if (firstMismatch.load() <= fullCircle) {
    const auto ra = static_cast<std::int32_t>(firstMismatch.load());
    const auto spd = static_cast<std::int32_t>(ra % (northPole + 1));
    ADD_FAILURE() << caseName(ra, spd) << ": " << describe(sexagesimalPosition(ra, spd))
                  << " instead of " << describe(extendedSexagesimalPosition(ra, spd));
  }
}

// Values no catalogue holds, as a damaged star file may: the extended steps.
TEST(SexagesimalPosition, GivesTheExtendedStepsFieldsOutsideTheRanges) {
  const std::int32_t values[] = {-2'147'483'647 - 1, -129'600'000, -5'580'000,  -1'234'567,   -1,
                                 64'800'001,         99'999'999,   129'600'001, 2'147'483'647};
  for (const std::int32_t value : values) {
    for (const std::int32_t other : {0, 32'400'000, value}) {
      SCOPED_TRACE(caseName(value, other));
      EXPECT_PRED2(sameFields, extendedSexagesimalPosition(value, other),
                   sexagesimalPosition(value, other));
      EXPECT_PRED2(sameFields, extendedSexagesimalPosition(other, value),
                   sexagesimalPosition(other, value));
    }
  }
}

TEST(DecimalPosition, FormsInExtendedPrecisionThenRoundsToDouble) {
  struct Case {
    std::int32_t ra;
    std::int32_t spd;
    double raDeg;
    double decDeg;
  };
  const Case cases[] = {
      {0, 0, 0.0, -90.0},
      {129'600'000, 64'800'000, 360.0, 90.0},
      // 188.7366222... and -5.2096: the declination is the double nearest
      // to -5.2096, where a double-precision quotient minus 90 would be off
      // by 6 units in the last place.
      {67'945'184, 30'524'544, 0x1.7979268c43e71p+7, -0x1.4d6a161e4f766p+2},
      // -0.05 nearest, not -0x1.99999999998p-5.
      {5'580'000, 32'382'000, 15.5, -0x1.999999999999ap-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(caseName(c.ra, c.spd));
    const DecimalPosition got = decimalPosition(c.ra, c.spd);
    EXPECT_EQ(c.raDeg, got.raDecimalDeg);
    EXPECT_EQ(c.decDeg, got.decDecimalDeg);
  }
}

// Single-precision values used below (nearest floats of the decimals).
constexpr float red12_3 = 0x1.89999ap+3f;   // 12.3f, 12.30000019
constexpr float red0_1 = 0x1.99999ap-4f;    // 0.1f
constexpr float red99_9 = 0x1.8f999ap+6f;   // 99.9f, 99.90000153
constexpr float blue13_1 = 0x1.a33332p+3f;  // 131000 * 0.0001f, 13.09999943, below 13.1f
constexpr float blue99_9 = 0x1.8f9998p+6f;  // 999000 * 0.0001f, 99.89999390
constexpr float mark = 0x1.8ff5c2p+6f;      // 99.99f, 99.98999786

TEST(UnpackMagnitudes, ReadsBothDigitGroupsOfTheAbsoluteValue) {
  struct Case {
    std::int32_t magWord;
    float magRed;
    float magBlue;
  };
  const Case cases[] = {
      {131'123, red12_3, blue13_1},
      {-131'123, red12_3, blue13_1},
      {7'131'123, red12_3, blue13_1},
      // Equal groups, unequal magnitudes: 123000 * 0.0001f is 12.29999924.
      {123'123, red12_3, 0x1.899998p+3f},
      {100'100, 10.0f, 10.0f},
      {990'990, 99.0f, 99.0f},
      // 1000 * 0.0001f is 0.09999999, not 0.1f.
      {1'105, 10.5f, 0x1.999998p-4f},
      {999'999, red99_9, blue99_9},
      {0, 0.0f, 0.0f},
      {123, red12_3, 0.0f},
      {131'000, 0.0f, blue13_1},
      // Taken as 2,147,483,648: groups 648 and 483, 64.8f and 48.3f.
      {-2'147'483'647 - 1, 0x1.033334p+6f, 0x1.826666p+5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magWord);
    const Magnitudes got = unpackMagnitudes(c.magWord);
    EXPECT_EQ(c.magRed, got.magRed);
    EXPECT_EQ(c.magBlue, got.magBlue);
  }
}

TEST(MarkMissing, MarksZeroAndBelowOnly) {
  struct Case {
    float magnitude;
    float want;
  };
  const Case cases[] = {
      {0.0f, mark}, {-0.0f, mark}, {-1.5f, mark}, {0x1p-149f, 0x1p-149f}, {red12_3, red12_3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    EXPECT_EQ(c.want, markMissing(c.magnitude));
  }
}

TEST(ColourAndClass, ClampsOnTheExactDifferenceAndReadsTheClassInSingle) {
  struct Case {
    std::int32_t magWord;
    float colourIndex;
    std::string_view spectralCode;
    float magCombined;
  };
  const Case cases[] = {
      // 13.09999943 - 12.30000019; combined 12.6f.
      {131'123, 0x1.99998p-1f, "F5", 0x1.933334p+3f},
      // Just below 0 (-2^-20) is A0; exactly 0 is A5.
      {123'123, -0x1p-20f, "A0", red12_3},
      {100'100, 0.0f, "A5", 10.0f},
      // 1.5 - 0.1f = 1.4f, x = 0.70f exactly: falls to K0. Combined 0.625.
      {15'001, 0x1.666666p+0f, "K0", 0.625f},
      // 0.7f - 1.4f = -0.7f, x = -0.35f exactly: B0, not O5. The exact
      // combined magnitude is 1.13749993, stepwise single gives 1.13750005.
      {7'014, -0x1.666666p-1f, "B0", 0x1.233332p+0f},
      // 3 - 0.1f = 2.9f, x = 1.45f exactly: M5, not M0.
      {30'001, 0x1.733334p+1f, "M5", 1.1875f},
      // 20 - 10 is clamped to 9.99f.
      {200'100, 0x1.3fae14p+3f, "M5", 13.75f},
      // 10.09999943 - 0.2f = 9.89999942 exactly, below 9.9f: not clamped,
      // although it is stored as 9.9f (9.89999962).
      {101'002, 0x1.3cccccp+3f, "M5", 0x1.f4ccccp+1f},
      // 10.39999962 - 0.5 = 9.9f exactly: clamped.
      {104'005, 0x1.3fae14p+3f, "M5", 0x1.0d9998p+2f},
      // 0.09999999 - 10.5: clamped to -9.99f.
      {1'105, -0x1.3fae14p+3f, "O5", 0x1.a66666p+2f},
      // 1.1f - 0.1f = 1, x = 0.5: G0. Combined 0.47500002.
      {11'001, 1.0f, "G0", 0x1.e66668p-2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magWord);
    const Magnitudes m = unpackMagnitudes(c.magWord);
    const ColourClass got = colourAndClass(m.magRed, m.magBlue);
    EXPECT_EQ(c.colourIndex, got.colourIndex);
    EXPECT_EQ(c.spectralCode, got.spectralCode);
    EXPECT_EQ(c.magCombined, combinedMagnitude(m.magRed, m.magBlue));
  }
}

TEST(CombinedMagnitude, IsNotTheStepwiseSingleEvaluation) {
  // 0.1f and 1.1f: exact 0.47500002 (listed .48); the same formula in single
  // steps gives 0.47499999 (listed .47). Checked here so that the canary in
  // the table above is known to tell the two apart.
  const float magRed = red0_1;
  const float magBlue = 0x1.19999ap+0f;  // 1.1f
  const float stepwise = magRed + 0.375f * (magBlue - magRed);
  EXPECT_EQ(0x1.e66666p-2f, stepwise);
  EXPECT_EQ(0x1.e66668p-2f, combinedMagnitude(magRed, magBlue));
}

TEST(CompactMagnitude, TakesTheCombinedOrThePresentMagnitude) {
  struct Case {
    std::int32_t magWord;
    float magCompact;
  };
  const Case cases[] = {
      // Both present: the combined magnitude, also with a 99.9 group.
      {131'123, 0x1.933334p+3f},
      {999'123, 0x1.693332p+5f},  // 45.149998
      {999'999, red99_9},
      {-2'147'483'647 - 1, 0x1.d4e668p+5f},  // 58.61250305
      // Only magRed present.
      {123, red12_3},
      {999, red99_9},
      // Only magBlue present.
      {131'000, blue13_1},
      {999'000, blue99_9},
      // Neither: 99.9f, not the mark.
      {0, red99_9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magWord);
    const Magnitudes m = unpackMagnitudes(c.magWord);
    EXPECT_EQ(c.magCompact, compactMagnitude(markMissing(m.magRed), markMissing(m.magBlue)));
  }
}

}  // namespace
}  // namespace vesk
