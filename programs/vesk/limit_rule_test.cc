#include "vesk/limit_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vesk {
namespace {

// The fourth argument as the limit rule sees it: blank-padded to 64.
std::string argumentField(std::string_view text) {
  std::string field(text);
  field.resize(64, ' ');
  return field;
}

struct LimitCase {
  std::string_view text;
  float want;
};

TEST(ReadLimit, ReadsNumbers) {
  const LimitCase cases[] = {
      {"12", 12.0f},
      {"12.5", 12.5f},
      {"99.99", 99.99f},
      {".5", 0.5f},
      {"  -3", -3.0f},
      {"+14", 14.0f},
      {"-0", 0.0f},
      {"", 0.0f},
      {".", 0.0f},
      {"-", 0.0f},
      // A comma ends the number; nothing behind it is looked at.
      {"12,5", 12.0f},
      {"14,abc", 14.0f},
      {",x", 0.0f},
      // Blanks after the sign are ignored, among the digits too.
      {"1 2.5", 12.5f},
      {"- 1 2 . 2 5", -12.25f},
      // Exponents: a letter, or a sign right after the digits.
      {"1.5e1", 15.0f},
      {"1D2", 100.0f},
      {"25d-1", 2.5f},
      {"5-1", 0.5f},
      {"5.+1", 50.0f},
      {"1e 2", 100.0f},
      {"1 e - 2", 0.01f},
      {"1e1 2", 1e12f},
      {"4e+1,9", 40.0f},
      // A mantissa without a digit is 0, whatever the exponent.
      {"E5", 0.0f},
      {"--1", 0.0f},
      {"+-5", 0.0f},
      {"-.e7", 0.0f},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    float value = 7.0f;
    EXPECT_TRUE(readLimit(argumentField(c.text), value));
    EXPECT_EQ(c.want, value);
  }
}

TEST(ReadLimit, RefusesAnythingElse) {
  const std::string_view cases[] = {
      "12a",  "-s", "-0x", "1.2.3", "1\t2",  "\t1",   "1/2", "1e",
      "1e,5", "5-", "1e+", "1e+-2", "1e2-3", "1e2.5", "e",   "1_000",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(std::string(text));
    float value = 7.0f;
    EXPECT_FALSE(readLimit(argumentField(text), value));
    EXPECT_EQ(7.0f, value);
  }
}

TEST(ReadLimit, EndsWithTheFieldAndNotBefore) {
  // Only the field exists: no blank padding is needed behind the number.
  float value = 0.0f;
  EXPECT_TRUE(readLimit("15", value));
  EXPECT_EQ(15.0f, value);
  EXPECT_FALSE(readLimit(std::string("15") + std::string(61, ' ') + "x", value));
  // A NUL is a character like any other, not the end of the field.
  value = 7.0f;
  EXPECT_FALSE(readLimit(argumentField(std::string("12", 2) + std::string(1, '\0') + "a"), value));
  EXPECT_FALSE(readLimit(argumentField(std::string(1, '\0')), value));
  EXPECT_EQ(7.0f, value);
}

TEST(ReadLimit, KeepsFortySignificantDigits) {
  struct Case {
    const char* name;
    std::string text;
    float want;
  };
  const Case cases[] = {
      // Leading zeros of the fraction are not significant: 1.2e-45 rounds to
      // the smallest float.
      {"fraction zeros", "0." + std::string(44, '0') + "12",
       std::numeric_limits<float>::denorm_min()},
      // 43 whole digits: the last three only scale the value.
      {"whole digits past 40", "1234567890123456789012345678901234567890999e-10",
       static_cast<float>(1.234567890123456789012345678901234567890e32)},
      {"leading zeros", "000000000000000000000000000000000000000000012", 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float value = 7.0f;
    EXPECT_TRUE(readLimit(argumentField(c.text), value));
    EXPECT_EQ(c.want, value);
  }
}

TEST(ReadLimit, RoundsToDoubleFirstThenToFloat) {
  // 1 + 2^-24 + 1e-25 lies just above the midpoint of the floats 1 and
  // 1 + 2^-23. Its nearest double is the midpoint itself, which rounds to the
  // even float 1; a direct rounding to float would give 1 + 2^-23.
  float value = 0.0f;
  EXPECT_TRUE(readLimit(argumentField("1.0000000596046447753906251"), value));
  EXPECT_EQ(1.0f, value);
}

TEST(ReadLimit, ValuesBeyondDoubleRange) {
  float value = 0.0f;
  EXPECT_TRUE(readLimit(argumentField("1e400"), value));
  EXPECT_EQ(std::numeric_limits<float>::infinity(), value);
  EXPECT_TRUE(readLimit(argumentField("-1e99999999999999999999"), value));
  EXPECT_EQ(-std::numeric_limits<float>::infinity(), value);
  EXPECT_TRUE(readLimit(argumentField("1e-400"), value));
  EXPECT_EQ(0.0f, value);
  EXPECT_TRUE(readLimit(argumentField("0e99999"), value));
  EXPECT_EQ(0.0f, value);
}

}  // namespace
}  // namespace vesk
