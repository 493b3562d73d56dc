/*
 * Holds the readings of table cells to the exact bits that readRightAscension, readDeclination and
 * readAngle give, so that the quick path for simple numbers cannot shift a target. The other tests
 * cover what has no such counterpart: numbers with an exponent, numbers of a binary table, and the
 * unit names of files. Messages are compared in full, so a change of wording in the readers has to
 * be made here too. Most cases stand in arrays that a loop runs through, with SCOPED_TRACE naming
 * the text at fault.
 */
#include "tablein/target_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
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
  // The two columns differ because a bare right ascension is degrees by default in a table but
  // hours on the command line. "279.2346" therefore has to be matched with "279.2346d", and
  // "18.6h" with the bare "18.6".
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
    // Compared with EXPECT_EQ and not within a tolerance: a difference in the last bit is a
    // failure.
    EXPECT_EQ(readRightAscension(c.commandLine, false).degrees, ra.degrees);
  }
  // The cases take in both poles, and "-0:30", where the sign stands before a zero and is easily
  // lost.
  const Case decCases[] = {
      {"-5.39", "-5.39"}, {"+38:47:01", "+38:47:01"}, {"-0:30", "-0:30"}, {"90", "90"},
      {"-90", "-90"},     {"38d47m01s", "38d47m01s"},
  };
  for (const Case& c : decCases) {
    SCOPED_TRACE(c.text);
    const TargetValue dec = targetDec(c.text);
    EXPECT_EQ("", dec.problem);
    EXPECT_EQ(readDeclination(c.commandLine).degrees, dec.degrees);
  }
  // A right ascension in plain numbers of hours, with --ra-unit h or a unit
  // of its column.
  const Case hourCases[] = {
      {"18.6156", "18.6156"}, {"279.2346d", "279.2346d"}, {"18:36:56.3", "18:36:56.3"}, {"0", "0"}};
  // "279.2346d" shows that a unit written in the cell wins over the hours of its column.
  for (const Case& c : hourCases) {
    SCOPED_TRACE(c.text);
    const TargetValue ra = targetRa(c.text, RaUnit::hours);
    EXPECT_EQ("", ra.problem);
    EXPECT_EQ(readRightAscension(c.commandLine, false).degrees, ra.degrees);
  }
  // A radius in plain numbers is in the unit its column or --radius-unit
  // gives, read as "5s", "5m" or "5d" is; with its own unit, in that.
  struct RadiusCase {
    const char* text;
    std::optional<RadiusUnit> unit;
    const char* commandLine;
  };
  // In the last case the cell's own arcsecond mark wins over a column in degrees.
  const RadiusCase radiusCases[] = {
      {"5", RadiusUnit::arcsec, "5s"},      {"2.5", RadiusUnit::arcmin, "2.5m"},
      {"0.5", RadiusUnit::degrees, "0.5d"}, {"30m", std::nullopt, "30m"},
      {"0.5d", std::nullopt, "0.5d"},       {"45\"", RadiusUnit::degrees, "45s"}};
  for (const RadiusCase& c : radiusCases) {
    SCOPED_TRACE(c.text);
    const TargetValue radius = targetRadius(c.text, c.unit);
    EXPECT_EQ("", radius.problem);
    EXPECT_EQ(readAngle(c.commandLine).degrees, radius.degrees);
  }
  // Plain numbers of every form, in degrees and in hours, as the position
  // readers take them: the same bits, or a problem alike.
  const char* plainTexts[] = {"0",     "0.0",   ".5",    "+.5",   "-.5", "12",
                              "+12.5", "-12.5", "23.99", "24",    "90",  "-90",
                              "-0",    "359.9", "360",   "12345", "18.", "90.0000001",
                              "1.2.3", "00090", "-00.0", "+",     ".",   "0.000001"};
  for (const char* text : plainTexts) {
    SCOPED_TRACE(text);
    // Each text is read in both units because the limits differ: "24" is a good right ascension in
    // degrees but out of range in hours, and "360" is refused in both.
    for (const bool inDegrees : {true, false}) {
      const RightAscension ra = readRightAscension(text, inDegrees);
      const TargetValue value = targetRa(text, inDegrees ? RaUnit::degrees : RaUnit::hours);
      // Only whether there is a problem is compared, not which one; degrees are compared only for
      // a text that was understood.
      EXPECT_EQ(ra.problem == TextProblem::none, value.problem.empty());
      if (ra.problem == TextProblem::none) {
        EXPECT_EQ(ra.degrees, value.degrees);
      }
    }
    const Declination dec = readDeclination(text);
    const TargetValue value = targetDec(text);
    EXPECT_EQ(dec.problem == TextProblem::none, value.problem.empty());
    if (dec.problem == TextProblem::none) {
      EXPECT_EQ(dec.degrees, value.degrees);
    }
  }
  // A plain radius without a unit is refused, as needing one.
  const TargetValue plain = targetRadius("5", std::nullopt);
  EXPECT_TRUE(plain.needsUnit);
  EXPECT_EQ("'5' is a radius without a unit", plain.problem);
}

TEST(TargetValues, NumbersWithAnExponent) {
  EXPECT_EQ(1.5e-05, targetDec("1.5e-05").degrees);
  // -20 degrees, written with a capital E, which is taken like the small one.
  EXPECT_EQ(-2000.0 / 100, targetDec("-2E1").degrees);
  EXPECT_EQ(123.0, targetRa("1.23e+2").degrees);
  // The code multiplies by a rounded 1/3600 where this divides. With 0.5 both give the same bits,
  // as halving is exact in binary.
  EXPECT_EQ(5e-1 / 3600, targetRadius("5e-1", RadiusUnit::arcsec).degrees);
  EXPECT_EQ(15 * 1.5, targetRa("1.5e0", RaUnit::hours).degrees);
  // Guards the dropping of the plus, without which from_chars would refuse the text.
  EXPECT_EQ("", targetRa("+1e2").problem);
}

TEST(TargetValues, WhatIsWrongInWords) {
  const std::string raRange =
      "is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below 60)";
  const std::string raWanted =
      "is not a right ascension (write 279.2346 for degrees, 18:36:56.3 or 18h36m56.3s)";
  const std::string decRange =
      "is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)";
  const std::string decWanted = "is not a declination (write -5.39, +38:47:01 or 38d47m01s)";
  const std::string radiusWanted = "is not a radius (write 30m, 0.5d or 45s)";
  // The lambdas pick the text overload and fix the unit. As they capture nothing they convert to
  // the plain function pointer in Case.
  const auto ra = [](std::string_view text) { return targetRa(text); };
  const auto dec = [](std::string_view text) { return targetDec(text); };
  const auto radius = [](std::string_view text) { return targetRadius(text, RadiusUnit::arcsec); };
  struct Case {
    TargetValue (*read)(std::string_view);
    const char* text;
    std::string problem;
    bool empty;
  };
  // "12:60" fails for its minutes and "4e2" for being 400 degrees. "nan" and "inf" as texts are no
  // numbers, unlike a NaN in a binary table, which is a missing value. The long text is cut after
  // 40 characters in its message. Plain radii are in arcseconds here, so "648001" is one above the
  // 648000 that make 180 degrees.
  const Case cases[] = {
      {ra, "", "is empty", true},
      {ra, "  ", "is empty", true},
      {ra, "360", "'360' " + raRange, false},
      {ra, "-1", "'-1' " + raRange, false},
      {ra, "24:00:00", "'24:00:00' " + raRange, false},
      {ra, "12:60", "'12:60' " + raRange, false},
      {ra, "4e2", "'4e2' " + raRange, false},
      {ra, "12abc", "'12abc' " + raWanted, false},
      {ra, "nan", "'nan' " + raWanted, false},
      {ra, "1,5", "'1,5' " + raWanted, false},
      {dec, "90.0000001", "'90.0000001' " + decRange, false},
      {dec, "-1e3", "'-1e3' " + decRange, false},
      {dec, "+-5", "'+-5' " + decWanted, false},
      {dec, "inf", "'inf' " + decWanted, false},
      {dec, "12345678901234567890123456789012345678901234567890x",
       "'1234567890123456789012345678901234567890...' " + decWanted, false},
      {radius, "0", "'0' is not above 0", false},
      {radius, "0m", "'0m' is not above 0", false},
      {radius, "181d", "'181d' is above 180 degrees", false},
      {radius, "648001", "'648001' is above 180 degrees", false},
      {radius, "5x", "'5x' " + radiusWanted, false},
      {radius, "-5", "'-5' " + radiusWanted, false},
      {radius, "", "is empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TargetValue value = c.read(c.text);
    EXPECT_EQ(c.problem, value.problem);
    // Only blank cells may set the flag: a cell that is wrong must not pass for one that is
    // missing.
    EXPECT_EQ(c.empty, value.empty);
  }
}

TEST(TargetValues, NumbersOfABinaryTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(279.5, targetRa(279.5).degrees);
  EXPECT_EQ(-90.0, targetDec(-90.0).degrees);
  EXPECT_EQ(5.0 / 3600, targetRadius(5.0, RadiusUnit::arcsec).degrees);
  EXPECT_EQ(0.5, targetRadius(30.0, RadiusUnit::arcmin).degrees);
  EXPECT_EQ(30.0, targetRa(2.0, RaUnit::hours).degrees);
  // NaN stands for a null in a binary table, so it must set the flag and not merely a problem.
  EXPECT_TRUE(targetRa(nan).empty);
  EXPECT_TRUE(targetRadius(nan, RadiusUnit::arcsec).empty);
  // An infinity is named as such, not taken for a missing value.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ("'inf' is infinite", targetRa(inf).problem);
  EXPECT_EQ("'-inf' is infinite", targetDec(-inf).problem);
  EXPECT_FALSE(targetDec(-inf).empty);
  // The number appears as '360', without a decimal part, since numberText writes the shortest text
  // that reads back the same.
  EXPECT_EQ(
      "'360' is out of range (0 to 360 degrees, or 0h <= RA < 24h with minutes and seconds below "
      "60)",
      targetRa(360.0).problem);
  EXPECT_EQ("'-90.5' is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)",
            targetDec(-90.5).problem);
  EXPECT_EQ("'0' is not above 0", targetRadius(0.0, RadiusUnit::arcsec).problem);
  // The message keeps the arcseconds of the table, though the limit is checked in degrees.
  EXPECT_EQ("'648000.5' is above 180 degrees", targetRadius(648000.5, RadiusUnit::arcsec).problem);
}

TEST(TargetValues, UnitsAsFilesWriteThem) {
  // "DEG" checks that case does not matter.
  for (const char* unit : {"deg", "DEG", "degree", "degrees", "d:m:s"}) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(RaUnit::degrees, raUnitNamed(unit));
    EXPECT_TRUE(isDegreesUnit(unit));
  }
  for (const char* unit : {"h", "hourangle", "hour", "h:m:s"}) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(RaUnit::hours, raUnitNamed(unit));
    // An hour unit must not pass as degrees, or raUnitNamed, which asks isDegreesUnit first, would
    // never come to hours.
    EXPECT_FALSE(isDegreesUnit(unit));
  }
  // A real angular unit that the readers cannot convert gives nothing, and is not taken for
  // degrees.
  EXPECT_EQ(std::nullopt, raUnitNamed("rad"));
  EXPECT_EQ(RadiusUnit::arcsec, radiusUnitNamed("arcsec"));
  EXPECT_EQ(RadiusUnit::arcmin, radiusUnitNamed("arcmin"));
  EXPECT_EQ(RadiusUnit::degrees, radiusUnitNamed("deg"));
  EXPECT_EQ(std::nullopt, radiusUnitNamed("mas"));
  EXPECT_EQ("is empty", missingValue("").problem);
  EXPECT_EQ("'NULL' is a missing value", missingValue("NULL").problem);
  // missingValue does not check the token against a list: whatever it is given counts as missing,
  // so the caller must have decided that already.
  EXPECT_TRUE(missingValue("--").empty);
}

}  // namespace
}  // namespace vesk
