/*
 * Checks the readers of target cells against the command line's readers, against fixed numbers and
 * against the exact wording of their problems. The first test feeds the same position to both
 * sides and compares the results. The others cover exponents, refused text and the overloads for
 * binary tables. Each table-driven loop sets a SCOPED_TRACE, so a failure names the text that
 * caused it.
 */
#include "find/crossmatch/target_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "sky/position_text.h"

namespace vesk {
namespace {

// Each value is the bits that the command line gives for the same position.
TEST(TargetValues, PositionsAsTheCommandLineReadsThem) {
  struct Case {
    const char* text;
    const char* commandLine;  // the same position on vesk-find's command line
  };
  // The two columns differ where the units do: a plain number is degrees in a target list but
  // hours on the command line, so "279.2346" pairs with "279.2346d" and "18.6h" with "18.6".
  const Case raCases[] = {
      {"279.2346", "279.2346d"},
      {" 0 ", "0d"},
      {"359.9999999", "359.9999999d"},
      {"+12.5", "12.5d"},
      {"279.2346d", "279.2346d"},
      {"18:36:56.3", "18:36:56.3"},
      {"18 36 56.3", "18:36:56.3"},
      {"18h36m56.3s", "18:36:56.3"},
      {"18.6h", "18.6"},
  };
  for (const Case& c : raCases) {
    SCOPED_TRACE(c.text);
    const TargetValue ra = targetRa(c.text);
    EXPECT_EQ("", ra.problem);
    // EXPECT_EQ on doubles is exact, with no tolerance, so a different order of rounding in either
    // path would show. Passing false selects the command line's hours.
    EXPECT_EQ(readRightAscension(c.commandLine, false).degrees, ra.degrees);
  }
  const Case decCases[] = {
      {"-5.39", "-5.39"}, {"+38:47:01", "+38:47:01"}, {"-0:30", "-0:30"}, {"90", "90"},
      {"-90", "-90"},     {"38d47m01s", "38d47m01s"},
  };
  for (const Case& c : decCases) {
    SCOPED_TRACE(c.text);
    const TargetValue dec = targetDec(c.text);
    EXPECT_EQ("", dec.problem);
    // targetDec() calls this same reader, so the comparison shows that trimming and wrapping leave
    // its result unchanged.
    EXPECT_EQ(readDeclination(c.commandLine).degrees, dec.degrees);
  }
  // A radius in plain numbers is in arcseconds, read as "5s" is.
  const Case radiusCases[] = {
      {"5", "5s"}, {"2.5", "2.5s"}, {"30m", "30m"}, {"0.5d", "0.5d"}, {"45\"", "45s"}};
  for (const Case& c : radiusCases) {
    SCOPED_TRACE(c.text);
    const TargetValue radius = targetRadius(c.text);
    EXPECT_EQ("", radius.problem);
    EXPECT_EQ(readAngle(c.commandLine).degrees, radius.degrees);
  }
}

TEST(TargetValues, NumbersWithAnExponent) {
  EXPECT_EQ(1.5e-05, targetDec("1.5e-05").degrees);
  EXPECT_EQ(-2000.0 / 100, targetDec("-2E1").degrees);
  EXPECT_EQ(123.0, targetRa("1.23e+2").degrees);
  // Takes the exponent branch, which divides by 3600 itself instead of adding an "s" for
  // readAngle().
  EXPECT_EQ(5e-1 / 3600, targetRadius("5e-1").degrees);
  // Passes only because the plus is removed before std::from_chars sees the text.
  EXPECT_EQ("", targetRa("+1e2").problem);
}

TEST(TargetValues, WhatIsWrongInWords) {
  // The wording is repeated here because the constants in target_values.cc are local to that file;
  // a change there must be made here too.
  const std::string raRange =
      "is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below 60)";
  const std::string raWanted =
      "is not a right ascension (write 279.2346 for degrees, 18:36:56.3 or 18h36m56.3s)";
  const std::string decRange =
      "is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)";
  const std::string decWanted = "is not a declination (write -5.39, +38:47:01 or 38d47m01s)";
  const std::string radiusWanted = "is not a radius (write 5 for arcseconds, or 30m, 0.5d or 45s)";
  struct Case {
    // The parameter type picks the text overload of targetRa and targetDec, which also exist for
    // double.
    TargetValue (*read)(std::string_view);
    const char* text;
    std::string problem;
    bool empty;
  };
  // Several cases sit just past a limit: "360" and "24:00:00" are the first excluded right
  // ascensions, and 648001 arcseconds is just over 180 degrees. "4e2" and "-1e3" reach the range
  // check through the exponent path. The long declination shows that a message keeps the first 40
  // characters and then puts dots.
  const Case cases[] = {
      {targetRa, "", "is empty", true},
      {targetRa, "  ", "is empty", true},
      {targetRa, "360", "'360' " + raRange, false},
      {targetRa, "-1", "'-1' " + raRange, false},
      {targetRa, "24:00:00", "'24:00:00' " + raRange, false},
      {targetRa, "12:60", "'12:60' " + raRange, false},
      {targetRa, "4e2", "'4e2' " + raRange, false},
      {targetRa, "12abc", "'12abc' " + raWanted, false},
      {targetRa, "nan", "'nan' " + raWanted, false},
      {targetRa, "1,5", "'1,5' " + raWanted, false},
      {targetDec, "90.0000001", "'90.0000001' " + decRange, false},
      {targetDec, "-1e3", "'-1e3' " + decRange, false},
      {targetDec, "+-5", "'+-5' " + decWanted, false},
      {targetDec, "inf", "'inf' " + decWanted, false},
      {targetDec, "12345678901234567890123456789012345678901234567890x",
       "'1234567890123456789012345678901234567890...' " + decWanted, false},
      {targetRadius, "0", "'0' is not above 0", false},
      {targetRadius, "0m", "'0m' is not above 0", false},
      {targetRadius, "181d", "'181d' is above 180 degrees", false},
      {targetRadius, "648001", "'648001' is above 180 degrees", false},
      {targetRadius, "5x", "'5x' " + radiusWanted, false},
      {targetRadius, "-5", "'-5' " + radiusWanted, false},
      {targetRadius, "", "is empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TargetValue value = c.read(c.text);
    EXPECT_EQ(c.problem, value.problem);
    // Checked apart from the wording because TargetCollector::add() relies on this flag to replace
    // an empty radius with the default.
    EXPECT_EQ(c.empty, value.empty);
  }
}

TEST(TargetValues, NumbersOfABinaryTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(279.5, targetRa(279.5).degrees);
  EXPECT_EQ(-90.0, targetDec(-90.0).degrees);
  EXPECT_EQ(5.0 / 3600, targetRadiusArcsec(5.0).degrees);
  EXPECT_TRUE(targetRa(nan).empty);
  EXPECT_TRUE(targetRadiusArcsec(nan).empty);
  // 360.0 appears as '360', the shortest text that reads back as the same number.
  EXPECT_EQ(
      "'360' is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below "
      "60)",
      targetRa(360.0).problem);
  EXPECT_EQ("'-90.5' is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)",
            targetDec(-90.5).problem);
  EXPECT_EQ("'0' is not above 0", targetRadiusArcsec(0.0).problem);
  // The message must show the arcseconds given, not the 180.00014 degrees they convert to.
  EXPECT_EQ("'648000.5' is above 180 degrees", targetRadiusArcsec(648000.5).problem);
}

}  // namespace
}  // namespace vesk
