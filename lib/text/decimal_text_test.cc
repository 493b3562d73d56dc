/*
 * Pins down how decimal text becomes a sign, digits and a power of ten, and how that form is
 * scaled to an integer. Two tests call parseDecimal alone, with text to accept and text to refuse.
 * The other two hand its result to roundScaled, first with a limit of 10^17 that no case reaches,
 * then with limits small enough to be hit.
 */
#include "text/decimal_text.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ParseDecimal, ReadsDigitsAndPowerAsWritten) {
  struct Case {
    const char* text;
    bool negative;
    const char* digits;
    std::int64_t power;
  };
  // Leading zeros go but trailing ones stay: -0.0500 is 500 with power -4. Zero leaves no digits,
  // yet keeps its sign.
  const Case cases[] = {
      {"12.5", false, "125", -1}, {"-0.0500", true, "500", -4}, {".5", false, "5", -1},
      {"5.", false, "5", 0},      {"+3E2", false, "3", 2},      {"1e-05", false, "1", -5},
      {"007", false, "7", 0},     {"-0.000", true, "", 0},      {"1.5e+3", false, "15", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<DecimalText> number = parseDecimal(c.text);
    // Ends the test here, because reading an empty optional below would be undefined.
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(c.negative, number->negative);
    EXPECT_EQ(c.digits, number->digits);
    EXPECT_EQ(c.power, number->power);
  }
}

TEST(ParseDecimal, RefusesWhatIsNotADecimalNumber) {
  for (const char* text : {"", "-", ".", "+.", "e5", "1e", "1e+", "abc", "1.2.3", " 1", "1 ", "nan",
                           "inf", "1,5", "0x10", "--1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseDecimal(text).has_value());
  }
}

// Positions are text x 360000 (multiplier 36, shift 4), magnitudes text x 10.
TEST(RoundScaled, RoundsTheExactDecimalValueHalfUp) {
  struct Case {
    const char* text;
    int multiplier;
    int shift;
    std::int64_t want;
  };
  // Halves go towards plus infinity, not away from zero: 4.5 gives 5, but -4.5 gives -4.
  const Case cases[] = {
      // 0.0000125 degree is exactly 4.5 units; in binary it is not.
      {"0.0000125", 36, 4, 5},
      {"-0.0000125", 36, 4, -4},
      // The same point seen as a south polar distance: 32399995.5 units.
      {"89.9999875", 36, 4, 32399996},
      {"0.0000124999", 36, 4, 4},
      {"0.000001", 36, 4, 0},
      {"-0.000001", 36, 4, 0},
      {"359.9999986", 36, 4, 129599999},
      {"359.9999987", 36, 4, 129600000},
      {"1e-05", 36, 4, 4},
      {"83.001667", 36, 4, 29880600},
      {"1.25", 1, 1, 13},
      {"1.2500000", 1, 1, 13},
      {"1.249999", 1, 1, 12},
      {"-1.46", 1, 1, -15},
      {"-1.45", 1, 1, -14},
      {"98.95", 1, 1, 990},
      {"0.05", 1, 1, 1},
      {"0.0049", 1, 1, 0},
      {"123.456", 1, 1, 1235},
      {"12e1", 1, 1, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Rounded rounded =
        roundScaled(*parseDecimal(c.text), c.multiplier, c.shift, 100000000000000000);
    EXPECT_EQ(c.want, rounded.value);
    EXPECT_FALSE(rounded.saturated);
  }
}

TEST(RoundScaled, HoldsValuesBeyondTheLimitAtTheLimit) {
  struct Case {
    const char* text;
    std::int64_t want;
  };
  const Case cases[] = {{"1e30", 1000}, {"-1e30", -1000}, {"100.05", 1000}, {"1e1000000000", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Rounded rounded = roundScaled(*parseDecimal(c.text), 1, 1, 1000);
    EXPECT_EQ(c.want, rounded.value);
    EXPECT_TRUE(rounded.saturated);
  }
  // 100.04 is 1000.4 tenths and rounds to exactly 1000, which is not saturated; 100.05 above
  // rounds to 1001, which is.
  EXPECT_FALSE(roundScaled(*parseDecimal("100.04"), 1, 1, 1000).saturated);
  EXPECT_EQ(0, roundScaled(*parseDecimal("1e-1000000000"), 36, 4, 1000).value);
}

}  // namespace
}  // namespace vesk
