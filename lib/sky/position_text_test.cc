/*
 * Checks the readers of right ascension, declination and angle texts, and the splitter of a text
 * that holds two coordinates, against tables of texts. Rows of accepted texts carry the wanted
 * value and rows of refused ones the wanted problem, and a loop hands each text to the reader
 * under a trace, so that a failure shows which text it was. The values in those tables are
 * compared with a small tolerance, while the last test wants exact equality with hms. The tests
 * share no state, so rows can be added in any order.
 */
#include "sky/position_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sky/hms.h"

namespace vesk {
namespace {

// wantHours is in hours even where the text is in degrees, hence the rows divided by 15.
// degreesFlag goes in as plainIsDegrees and matters only for a single number without a unit:
// "279.2346d" is wanted to give the same under both values.
struct RaCase {
  const char* text;
  bool degreesFlag;
  double wantHours;
};

TEST(ReadRightAscension, AcceptedTexts) {
  // The divisors are written 60.0 because 36 / 60 in integers would be 0 and lose the minutes.
  const RaCase cases[] = {
      {"18:36:56.3", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"18 36 56.3", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"18h36m56.3s", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"18h 36m 56.3s", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"18h36m56.3", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"18h36m", false, 18.6},
      {"18h36", false, 18.6},
      {"18h36.5m", false, 18 + 36.5 / 60},
      {"18h", false, 18},
      {"18.6156", false, 18.6156},
      {"18.5h", false, 18.5},
      {"18:36", false, 18.6},
      {"18:36.5", false, 18 + 36.5 / 60},
      {"0", false, 0},
      {"00:00:00", false, 0},
      {"+5:30", false, 5.5},
      {"23:59:59.999", false, 24 - 0.001 / 3600},
      {"  18:36  ", false, 18.6},
      {"279.2346d", false, 279.2346 / 15},
      {"279.2346d", true, 279.2346 / 15},
      {"279.2346", true, 279.2346 / 15},
      {"18:36", true, 18.6},  // sexagesimal stays hours
      {"0d", false, 0},
      {"359.9999d", false, 359.9999 / 15},
      // As people paste them.
      {"18H36M56.3S", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"18  36\t56.3", false, 18 + 36 / 60.0 + 56.3 / 3600},
      {"279.2346\xc2\xb0", false, 279.2346 / 15},
      {"279.2346 deg", false, 279.2346 / 15},
      {"279.2346deg", false, 279.2346 / 15},
      {".5", false, 0.5},
  };
  for (const RaCase& c : cases) {
    SCOPED_TRACE(c.text);
    const RightAscension ra = readRightAscension(c.text, c.degreesFlag);
    // Fatal, because the hours of a refused text say nothing; the rows after a refused one are
    // then not run.
    ASSERT_EQ(TextProblem::none, ra.problem);
    EXPECT_DOUBLE_EQ(c.wantHours, ra.hours);
    // Hours made by dividing by 15 need not give back the same bits when multiplied again, so the
    // degrees get a fixed tolerance. Just below 360 neighbouring doubles lie about 5.7e-14 apart,
    // which leaves room for some 17 steps.
    EXPECT_NEAR(c.wantHours * 15, ra.degrees, 1e-12);
  }
}

// Shared by the refusal tests of all three readers. It has no place for the degrees flag, so the
// right ascension test checks that case in lines of its own after its loop.
struct ProblemCase {
  const char* text;
  TextProblem want;
};

TEST(ReadRightAscension, RefusedTexts) {
  // A text of a wrong form is notUnderstood; one of a right form with a wrong value is outOfRange.
  // "-0" and "-0:00"-like texts need care, since -0.0 < 0 is false: a check of the value alone
  // would let "-0" through. "400" without the flag is hours out of range and is not taken for
  // degrees.
  const ProblemCase cases[] = {
      {"", TextProblem::notUnderstood},
      {"   ", TextProblem::notUnderstood},
      {"18x", TextProblem::notUnderstood},
      {"18h36x", TextProblem::notUnderstood},
      {"18:36x", TextProblem::notUnderstood},
      {"18-30", TextProblem::notUnderstood},  // no digits glued across a sign
      {"1e5", TextProblem::notUnderstood},
      {"18:", TextProblem::notUnderstood},
      {":30", TextProblem::notUnderstood},
      {"18::30", TextProblem::notUnderstood},
      {"18:36 56", TextProblem::notUnderstood},
      {"18:36:56:10", TextProblem::notUnderstood},
      {"18.5:30", TextProblem::notUnderstood},
      {"18:30.5:10", TextProblem::notUnderstood},
      {"18.", TextProblem::notUnderstood},
      {"18.5.5", TextProblem::notUnderstood},
      {"18m36h", TextProblem::notUnderstood},
      {"18h56s", TextProblem::notUnderstood},
      {"18h36m56s7", TextProblem::notUnderstood},
      {"18d30m", TextProblem::notUnderstood},
      {"279.2346dd", TextProblem::notUnderstood},
      {"S12:30", TextProblem::notUnderstood},
      {"12:30N", TextProblem::notUnderstood},
      {"--18", TextProblem::notUnderstood},
      {"24", TextProblem::outOfRange},
      {"24:00:00", TextProblem::outOfRange},
      {"23:60", TextProblem::outOfRange},
      {"23:59:60", TextProblem::outOfRange},
      {"23h75m", TextProblem::outOfRange},
      {"-1:00", TextProblem::outOfRange},
      {"-0", TextProblem::outOfRange},
      {"-0:30", TextProblem::outOfRange},
      {"360d", TextProblem::outOfRange},
      {"-1d", TextProblem::outOfRange},
      {"400", TextProblem::outOfRange},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, readRightAscension(c.text, false).problem);
  }
  // With the flag a plain number has its limit at 360 instead of 24.
  EXPECT_EQ(TextProblem::outOfRange, readRightAscension("360", true).problem);
  EXPECT_EQ(TextProblem::none, readRightAscension("23.9", true).problem);
}

struct DecCase {
  const char* text;
  double want;
};

TEST(ReadDeclination, AcceptedTexts) {
  // The sign applies to the whole sum: "-5:23" is -(5 + 23 / 60) = -5.3833, not -5 + 0.3833. A
  // final s depends on the form before it: "38D47M01S" ends in seconds and stays positive, while
  // "38:47:01S" is south and negative. The text with U+2212 is written as two literals because the
  // digits 38 would otherwise be read as part of the hex escape.
  const DecCase cases[] = {
      {"+38:47:01", 38 + 47 / 60.0 + 1 / 3600.0},
      {"38:47:01", 38 + 47 / 60.0 + 1 / 3600.0},
      {"38d47m01s", 38 + 47 / 60.0 + 1 / 3600.0},
      {"38d47'01\"", 38 + 47 / 60.0 + 1 / 3600.0},
      {"38d 47m 01s", 38 + 47 / 60.0 + 1 / 3600.0},
      {"-38d47m", -(38 + 47 / 60.0)},
      {"38.7836", 38.7836},
      {"38.7836d", 38.7836},
      {"-0:30", -0.5},
      {"-00 17 56.70", -(17 / 60.0 + 56.7 / 3600)},
      {"-5:23", -(5 + 23 / 60.0)},
      {"90", 90},
      {"-90", -90},
      // As people paste them.
      {"38\xc2\xb0 47\xe2\x80\xb2 01\xe2\x80\xb3", 38 + 47 / 60.0 + 1 / 3600.0},
      {"\xe2\x88\x92"
       "38:47:01",
       -(38 + 47 / 60.0 + 1 / 3600.0)},
      {"38D47M01S", 38 + 47 / 60.0 + 1 / 3600.0},
      {"38 47 01 N", 38 + 47 / 60.0 + 1 / 3600.0},
      {"38:47:01S", -(38 + 47 / 60.0 + 1 / 3600.0)},
      {"1.5S", -1.5},
      {"1.5 n", 1.5},
      {"-.5", -0.5},
      {"38.78 deg", 38.78},
      {"38  47", 38 + 47 / 60.0},
      {"+90:00:00", 90},
      {"-90:00:00.0", -90},
      {"0", 0},
  };
  for (const DecCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Declination dec = readDeclination(c.text);
    ASSERT_EQ(TextProblem::none, dec.problem);
    // This comparison takes -0.0 and 0.0 as equal, so the sign of a zero is looked at by signbit
    // after the loop.
    EXPECT_DOUBLE_EQ(c.want, dec.degrees);
  }
  // The sign of a zero is kept.
  EXPECT_TRUE(std::signbit(readDeclination("-0").degrees));
  EXPECT_TRUE(std::signbit(readDeclination("-00:00:00").degrees));
}

TEST(ReadDeclination, RefusedTexts) {
  // The limit of 60 holds for each field, not for the sum: "38:59:60" would come to 39 degrees and
  // is still out of range.
  const ProblemCase cases[] = {
      {"", TextProblem::notUnderstood},       {"38x", TextProblem::notUnderstood},
      {"N38", TextProblem::notUnderstood},    {"E10", TextProblem::notUnderstood},
      {"10E", TextProblem::notUnderstood},    {"10 W", TextProblem::notUnderstood},
      {"-38 S", TextProblem::notUnderstood},  // a sign and a hemisphere
      {"38 N S", TextProblem::notUnderstood}, {"3-8", TextProblem::notUnderstood},
      {"38h", TextProblem::notUnderstood},    {"38d47m01s5", TextProblem::notUnderstood},
      {"+-38", TextProblem::notUnderstood},   {"38:47:01:00", TextProblem::notUnderstood},
      {"- 38", TextProblem::notUnderstood},   {"38.5:30", TextProblem::notUnderstood},
      {"90.0001", TextProblem::outOfRange},   {"-90:00:01", TextProblem::outOfRange},
      {"91", TextProblem::outOfRange},        {"38:60", TextProblem::outOfRange},
      {"38:59:60", TextProblem::outOfRange},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, readDeclination(c.text).problem);
  }
}

struct AngleCase {
  const char* text;
  double wantDeg;
};

TEST(ReadAngle, AcceptedTexts) {
  // The wanted value is in degrees whatever the unit: 45s is 45 / 3600 = 0.0125 and 1.5m is 1.5 /
  // 60 = 0.025. 10800m is exactly 180, the largest angle taken.
  const AngleCase cases[] = {
      {"0.5d", 0.5},      {"0.5", 0.5},      {"30m", 0.5},     {"30'", 0.5},
      {"45s", 0.0125},    {"45\"", 0.0125},  {"1.5m", 0.025},  {"180", 180},
      {"180d", 180},      {"10800m", 180},   {" 2 ", 2},       {"0.0001s", 0.0001 / 3600},
      {"30 arcmin", 0.5}, {"30arcmin", 0.5}, {"30 amin", 0.5}, {"45 arcsec", 0.0125},
      {"45asec", 0.0125}, {"0.5 deg", 0.5},  {".5d", 0.5},     {"30\xe2\x80\xb2", 0.5},
      {"30 M", 0.5},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Angle angle = readAngle(c.text);
    ASSERT_EQ(TextProblem::none, angle.problem);
    EXPECT_DOUBLE_EQ(c.wantDeg, angle.degrees);
  }
  // A missing unit is not a problem to readAngle, only a flag; angleWords is what turns it into a
  // complaint.
  EXPECT_FALSE(readAngle("5").unitGiven);
  EXPECT_TRUE(readAngle("5d").unitGiven);
}

TEST(SplitCoordinates, OneTextThatHoldsBoth) {
  const struct {
    const char* text;
    const char* ra;
    const char* dec;
  } cases[] = {
      {"05:36:12.8 -01:12:07", "05:36:12.8", "-01:12:07"},
      {"05:36:12.8 +01:12:07", "05:36:12.8", "+01:12:07"},
      {"84.05 -1.2", "84.05", "-1.2"},
      {"84.05  1.2", "84.05", "1.2"},
      {"5 36 12.8 -1 12 07", "5 36 12.8", "-1 12 07"},
      {"5 36 12.8 1 12 07", "5 36 12.8", "1 12 07"},
      {"12h30m05s 20d15m", "12h30m05s", "20d15m"},
      {"12h 30m 05s 20d 15m", "12h 30m 05s", "20d 15m"},
      {"18:36:56.3 38:47:01", "18:36:56.3", "38:47:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto split = splitCoordinates(c.text);
    // Must stop the test here, since reading the parts of an empty optional is undefined.
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(c.ra, split->first);
    EXPECT_EQ(c.dec, split->second);
  }
  // Three, four or five numbers split more than one way.
  for (const char* text : {"5 36 12", "5 36 1 12", "5 36 12.8 1 12", "84.05"}) {
    // "5 36 1 12" could be 5 with 36 1 12, 5 36 with 1 12, or 5 36 1 with 12. "84.05" is a single
    // number and has nowhere to split.
    SCOPED_TRACE(text);
    EXPECT_EQ(std::nullopt, splitCoordinates(text));
  }
}

TEST(ReadAngle, RefusedTexts) {
  // A sign makes an angle notUnderstood, even "+1", so notPositive is left for zeros such as
  // "0.000d". "10801m" is one arcminute past the limit.
  const ProblemCase cases[] = {
      {"", TextProblem::notUnderstood},      {"30x", TextProblem::notUnderstood},
      {"-1", TextProblem::notUnderstood},    {"+1", TextProblem::notUnderstood},
      {"1:30", TextProblem::notUnderstood},  {"30mm", TextProblem::notUnderstood},
      {"30 mm", TextProblem::notUnderstood}, {"1e3", TextProblem::notUnderstood},
      {"d", TextProblem::notUnderstood},     {"5 arcminx", TextProblem::notUnderstood},
      {"5 h", TextProblem::notUnderstood},   {"5 deg 3", TextProblem::notUnderstood},
      {"0", TextProblem::notPositive},       {"0.000d", TextProblem::notPositive},
      {"0s", TextProblem::notPositive},      {"180.0001", TextProblem::tooLarge},
      {"10801m", TextProblem::tooLarge},     {"1000000", TextProblem::tooLarge},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, readAngle(c.text).problem);
  }
}

// Texts that vesk reads the same way come out as vesk's own bits, and every
// other form as the bits of vesk's reading of its colon form.
TEST(PositionText, SameBitsAsVesk) {
  const char* sameInVesk[] = {"12:30:45.25",   "12 30 45",        "0:00:00.01", "18.6156",
                              "23:59:59.9999", "5:3:7.123456789", "0.3",        "19.7"};
  for (const char* text : sameInVesk) {
    SCOPED_TRACE(text);
    // EXPECT_EQ wants equal doubles here, where EXPECT_DOUBLE_EQ would let them differ by up to
    // four steps.
    EXPECT_EQ(hms(text), readRightAscension(text, false).hours);
  }
  const char* decSame[] = {"-00 17 56.70", "-0:30", "+38:47:01", "-89:59:59.99", "0.7", "-5:23"};
  for (const char* text : decSame) {
    SCOPED_TRACE(text);
    EXPECT_EQ(hms(text), readDeclination(text).degrees);
  }
  // Lettered texts are compared with hms of their colon form, the text the reader is meant to pass
  // on.
  EXPECT_EQ(hms("18:36:56.3"), readRightAscension("18h36m56.3s", false).hours);
  EXPECT_EQ(hms("-38:47:01"), readDeclination("-38d47'01\"").degrees);
  EXPECT_EQ("18:36:56.3", readRightAscension("18h 36m 56.3s", false).veskText);
  // vesk's planner makes the centre 15 x hours.
  EXPECT_EQ(hms("12:30:45.25") * 15.0, readRightAscension("12:30:45.25", false).degrees);
  // A plain half-size is read as vesk reads it: 0.3 digit by digit is not the
  // nearest double to 0.3.
  EXPECT_EQ(hms("0.3"), readAngle("0.3").degrees);
  EXPECT_EQ(hms("0.3"), readAngle("0.3d").degrees);
}

}  // namespace
}  // namespace vesk
