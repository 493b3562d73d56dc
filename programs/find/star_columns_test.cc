/*
 * Checks the texts and numbers that the columns give for a star, and the separation from a centre
 * against an independent formula. Tables of records with texts worked out by hand go through
 * starOf and textOf, while distances and angles are also compared with std::to_chars over many
 * random values. The row writer is held to the cells that cellOf gives, so the two ways of writing
 * a star cannot drift apart.
 */
#include "table/star_columns.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>
#include <random>

#include "find/find_test_support.h"
#include "sky/separation.h"
#include "tableout/table_text.h"

namespace vesk {
namespace {

using findtest::Independent;
using findtest::independentSeparation;

// Zone index 9, record 17 and the zero distance and angle are fillers; a test that looks at the
// id, distance or angle sets its own.
FoundStar starOf(std::int32_t ra, std::int32_t spd, std::int32_t magWord) {
  return FoundStar{{ra, spd, magWord}, 9, 17, 0.0, 0.0};
}

// The marker keeps a missing cell apart from one whose text is merely empty.
std::string textOf(Column column, const FoundStar& star) {
  const Cell cell = cellOf(column, star);
  return cell.missing ? "(missing)" : cell.text;
}

// Both coordinates are in units of 1/360000 degree. spd counts from the south pole, so the
// declination is spd / 360000 - 90: 0 is -90 degrees, 32400000 is 0 and 64800000 is +90.
struct PositionCase {
  std::int32_t ra;
  std::int32_t spd;
  const char* wantRa;
  const char* wantDec;
  const char* wantHms;
  const char* wantDms;
};

TEST(StarColumns, Positions) {
  // 1 unit = 1/360000 degree = 0.01 arcsecond = 1/1500 second of time.
  const PositionCase cases[] = {
      {0, 32400000, "0.0000000", "0.0000000", "00:00:00.000", "+00:00:00.00"},
      {1, 32400001, "0.0000028", "0.0000028", "00:00:00.001", "+00:00:00.01"},
      {2, 32399999, "0.0000056", "-0.0000028", "00:00:00.001", "-00:00:00.01"},
      // 279 degrees 0.07735: 18 h 36 min 18.564 s.
      {100467846, 46362123, "279.0773500", "38.7836750", "18:36:18.564", "+38:47:01.23"},
      // The listing shows 1 h 1 min 60.000 s here.
      {5580000, 32382000, "15.5000000", "-0.0500000", "01:02:00.000", "-00:03:00.00"},
      {27270000, 0, "75.7500000", "-90.0000000", "05:03:00.000", "-90:00:00.00"},
      {129599999, 64800000, "359.9999972", "90.0000000", "23:59:59.999", "+90:00:00.00"},
      {129599998, 64799999, "359.9999944", "89.9999972", "23:59:59.999", "+89:59:59.99"},
      {5399999, 32400000, "14.9999972", "0.0000000", "00:59:59.999", "+00:00:00.00"},
      {5400000, 32400000, "15.0000000", "0.0000000", "01:00:00.000", "+00:00:00.00"},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.ra);
    const FoundStar star = starOf(c.ra, c.spd, 0);
    EXPECT_EQ(c.wantRa, textOf(Column::ra, star));
    EXPECT_EQ(c.wantDec, textOf(Column::dec, star));
    EXPECT_EQ(c.wantHms, textOf(Column::raHms, star));
    EXPECT_EQ(c.wantDms, textOf(Column::decDms, star));
  }
}

// The word holds two magnitudes in tenths, blue x 1000 + red: 131123 is blue 131 (13.1) and red
// 123 (12.3). The sign and the digits above the lower six do not count, so -131123 and 7131123
// read the same.
struct MagnitudeCase {
  std::int32_t magWord;
  const char* red;
  const char* blue;
  const char* combined;
  const char* colour;
  const char* spectralClass;
};

// A part of 0, 990 or 999 is missing, while 989 is still the magnitude 98.9. With both parts the
// combined magnitude is red + 0.375 x (blue - red); with one it is that one, and colour and class
// are missing, as both need the difference. 15001 gives 0.1 + 0.375 x 1.4 = 0.625, another half
// that goes up to 0.63.
TEST(StarColumns, Magnitudes) {
  const char* m = "(missing)";
  const MagnitudeCase cases[] = {
      // 12.3 + 0.375 x 0.8 = 12.6.
      {131123, "12.3", "13.1", "12.60", "0.8", "F5"},
      {-131123, "12.3", "13.1", "12.60", "0.8", "F5"},
      {7131123, "12.3", "13.1", "12.60", "0.8", "F5"},
      {0, m, m, m, m, m},
      {123000, m, "12.3", "12.30", m, m},
      {123, "12.3", m, "12.30", m, m},
      {990123, "12.3", m, "12.30", m, m},
      {123990, m, "12.3", "12.30", m, m},
      {999999, m, m, m, m, m},
      {989001, "0.1", "98.9", "37.15", "98.8", "M5"},
      // 0.1 + 0.375 x 0.2 = 0.175: half way, up.
      {3001, "0.1", "0.3", "0.18", "0.2", "A5"},
      // 0.1 + 0.375 x 1.0 = 0.475.
      {11001, "0.1", "1.1", "0.48", "1.0", "G0"},
      // 1.4 + 0.375 x -0.7 = 1.1375.
      {7014, "1.4", "0.7", "1.14", "-0.7", "B0"},
      // Not clamped, unlike the listing's colour index.
      {200100, "10.0", "20.0", "13.75", "10.0", "M5"},
      {101002, "0.2", "10.1", "3.91", "9.9", "M5"},
      {100100, "10.0", "10.0", "10.00", "0.0", "A5"},
      {15001, "0.1", "1.5", "0.63", "1.4", "K0"},
  };
  for (const MagnitudeCase& c : cases) {
    SCOPED_TRACE(c.magWord);
    const FoundStar star = starOf(0, 32400000, c.magWord);
    EXPECT_EQ(c.red, textOf(Column::magRed, star));
    EXPECT_EQ(c.blue, textOf(Column::magBlue, star));
    EXPECT_EQ(c.combined, textOf(Column::magCombined, star));
    EXPECT_EQ(c.colour, textOf(Column::colour, star));
    EXPECT_EQ(c.spectralClass, textOf(Column::spectralClass, star));
  }
  // The word with no absolute value in 32 bits: 2,147,483,648.
  const FoundStar lowest = starOf(0, 32400000, INT32_MIN);
  // The lower six digits are 483648, so blue is 483 and red is 648. Negating this word in 32 bits
  // would overflow.
  EXPECT_EQ("64.8", textOf(Column::magRed, lowest));
  EXPECT_EQ("48.3", textOf(Column::magBlue, lowest));
}

// A row is its cells joined, a missing one empty; no cell of a star needs
// CSV's quotes, whatever its class.
TEST(StarColumns, RowsAreTheirCellsJoined) {
  std::vector<Column> all;
  for (const ColumnInfo& info : allColumns()) all.push_back(info.column);
  // The first star has values that change when rounded: an angle of 359.996 and a longitude of
  // 359.99999999 that both come to 360, and an offset of -0.0004 that comes to zero. The second is
  // all zeros, so its magnitude cells are missing and leave empty places between delimiters.
  std::vector<StarCellSource> stars = {
      {25147483647,
       {129599999, 64800000, 989001},
       648000,
       359.996,
       -0.0004,
       12.5,
       359.99999999,
       -90},
      {1, {0, 0, 0}, 0, 0, 0, 0, 0, 0},
      {9000000017, {5580000, 32382000, 123990}, 1.2346, 12.3456, 3.25, -7.5, 10, 20},
  };
  // Steps of 7 take blue from 1 to 988 against a fixed 500, so colours of both signs pass through
  // the row.
  for (std::int32_t blue = 1; blue < 990; blue += 7) {
    stars.push_back({blue, {blue, 32400000 - blue, magWordOf(blue, 500)}, 0.5, 0.5});
  }
  for (const char delimiter : {',', '\t'}) {
    for (const StarCellSource& star : stars) {
      SCOPED_TRACE(star.id);
      std::string want;
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) want += delimiter;
        const Cell cell = cellOf(all[i], star);
        EXPECT_FALSE(csvNeedsQuotes(cell.text)) << cell.text;
        want += cell.text;
      }
      want += '\n';
      // Room for every column at the longest cell with a delimiter after it, and one character
      // more. The value writeStarRow returns bounds the text, so no closing zero is needed.
      char room[columnCount * (longestStarCell + 1) + 1];
      EXPECT_EQ(want, std::string(room, writeStarRow(all, delimiter, star, room)));
    }
  }
}

// An id is the zone index x 1,000,000,000 plus the record number: 23 and 2147483647 give
// 25147483647, which needs more than 32 bits. In zone 0 the id is the bare record number, without
// leading zeros.
TEST(StarColumns, IdDistanceAndAngle) {
  FoundStar star = starOf(0, 0, 0);
  star.zoneIndex = 23;
  star.recordNumber = 2147483647;
  EXPECT_EQ("25147483647", textOf(Column::id, star));
  star.zoneIndex = 0;
  star.recordNumber = 1;
  EXPECT_EQ("1", textOf(Column::id, star));

  const struct {
    double dist;
    double pa;
    const char* wantDist;
    const char* wantPa;
  } cases[] = {
      {0, 0, "0.000", "0.00"},
      {1.2346, 12.3456, "1.235", "12.35"},
      {648000, 359.994, "648000.000", "359.99"},
      {0.0006, 359.996, "0.001", "0.00"},  // 360.00 is 0.00
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wantDist);
    star.distArcsec = c.dist;
    star.paDeg = c.pa;
    EXPECT_EQ(c.wantDist, textOf(Column::dist, star));
    EXPECT_EQ(c.wantPa, textOf(Column::pa, star));
  }
}

// dist and pa as std::to_chars rounds them (the exact binary value, a tie
// to even), for random values over their whole ranges and for the values
// that lie exactly half way or a hair from it.
TEST(StarColumns, DistanceAndAngleTextsAreExactlyRounded) {
  // Some of these are exact in binary and so are true ties, which go to the even digit: at 3
  // decimals 0.0625 gives 0.062 and 0.1875 gives 0.188; at 2 decimals 0.125 gives 0.12 and 0.375
  // gives 0.38. Others, such as 0.0005, are only the double nearest to a half, and round by the
  // side on which that double lies.
  std::vector<double> values = {0.0625,      0.1875,  1.0625,
                                2.5,         0.125,   0.375,
                                647999.9995, 359.995, 359.99499999999995,
                                0.0005,      1e-300,  0.00049999999999999};
  // The fixed seed draws the same values on each run with the same library, so a failure can be
  // repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> dist(0, 648000);
  // Few draws from 0 to 648000 are small, so this range adds values with many binary digits below
  // the last decimal shown.
  std::uniform_real_distribution<double> small(0, 2);
  std::uniform_real_distribution<double> pa(0, 360);
  for (int i = 0; i < 300000; ++i) {
    values.push_back(dist(random));
    values.push_back(small(random));
    values.push_back(pa(random));
    // Half way at 3 and at 2 decimals, and next to it.
    const double half = (2 * static_cast<double>(i % 100000) + 1) / 2000;
    // half runs from 0.0005 (i = 0) to 99.9995. For i = 62 it is 125 / 2000 = 0.0625, an exact
    // tie, and its two neighbours must then round to different sides.
    values.push_back(half);
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 1e9));
  }
  FoundStar star = starOf(0, 0, 0);
  for (const double value : values) {
    // Both columns get the same value, so the angle is also checked beyond 360, where its text is
    // not reduced; only a text of 360.00 turns into 0.00.
    star.distArcsec = value;
    star.paDeg = value;
    char want[64];
    char* end = std::to_chars(want, want + sizeof want, value, std::chars_format::fixed, 3).ptr;
    ASSERT_EQ(std::string(want, static_cast<std::size_t>(end - want)), textOf(Column::dist, star))
        << value;
    end = std::to_chars(want, want + sizeof want, value, std::chars_format::fixed, 2).ptr;
    const std::string wantPa(want, static_cast<std::size_t>(end - want));
    ASSERT_EQ(wantPa == "360.00" ? "0.00" : wantPa, textOf(Column::pa, star)) << value;
    // The numbers are those the texts read as, to the bit.
    for (const Column column : {Column::dist, Column::pa}) {
      const Cell cell = cellOf(column, star);
      double read = 0;
      std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), read);
      // Comparing bits tells a negative zero from zero, which == would not.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(cell.number))
          << value << " " << cell.text;
    }
  }
}

// The record takes the largest right ascension, the south pole for its signed declination, the
// largest magnitudes and the largest id, since a cell wider than its column would push the text
// table out of line.
TEST(StarColumns, WidthsHoldTheWidestValues) {
  const FoundStar widest{{129599999, 0, 989989}, 23, 2147483647, 648000, 359.99};
  for (const ColumnInfo& info : allColumns()) {
    SCOPED_TRACE(info.name);
    const Cell cell = cellOf(info.column, widest);
    EXPECT_LE(cell.text.size(), static_cast<std::size_t>(info.width));
    EXPECT_EQ(info.column, columnNamed(info.name));
  }
  // Column names are matched with their case.
  EXPECT_EQ(std::nullopt, columnNamed("RA"));
  // 1989 is blue 1 and red 989, so the colour is 0.1 - 98.9 = -98.8, a character longer than the
  // largest positive one.
  const Cell colour = cellOf(Column::colour, FoundStar{{0, 0, 1989}, 0, 1, 0, 0});
  EXPECT_EQ("-98.8", colour.text);
  EXPECT_LE(colour.text.size(), static_cast<std::size_t>(columnInfo(Column::colour).width));
}

// The offsets and galactic coordinates, as given in the source: rounded
// to their decimals, no sign on a zero, a longitude that rounds to 360 at
// 0; each number the value of its text; missing from a FoundStar, which
// does not hold them.
TEST(StarColumns, OffsetsAndGalactic) {
  // -0.0004 rounds to zero and loses its sign. 359.99999996 rounds to 360.0000000 and is written
  // as 0.0000000, while 359.9999999 already has seven decimals and stays.
  const struct {
    Column column;
    double value;
    const char* text;
  } cases[] = {
      {Column::dra, -21.5359504, "-21.536"},
      {Column::dra, -0.0004, "0.000"},
      {Column::dra, 0.0005, "0.001"},
      {Column::ddec, -648000, "-648000.000"},
      {Column::ddec, 2800.0000000001, "2800.000"},
      {Column::glon, 359.99999996, "0.0000000"},
      {Column::glon, 359.9999999, "359.9999999"},
      {Column::glon, 12.5, "12.5000000"},
      {Column::glat, -89.99999999, "-90.0000000"},
      {Column::glat, -0.00000001, "0.0000000"},
      {Column::glat, 27.12825, "27.1282500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StarCellSource source{11000000001, {100467846, 32000000, 131123}, 0, 0};
    // Only the field under test is set; the default case is glat, the one column of the table left
    // over.
    switch (c.column) {
      case Column::dra:
        source.draArcsec = c.value;
        break;
      case Column::ddec:
        source.ddecArcsec = c.value;
        break;
      case Column::glon:
        source.glonDeg = c.value;
        break;
      default:
        source.glatDeg = c.value;
        break;
    }
    const Cell cell = cellOf(c.column, source);
    EXPECT_EQ(c.text, cell.text);
    // The number must be the rounded one: -21.5359504 gives -21.536 as number and text alike.
    EXPECT_EQ(std::stod(c.text), cell.number);
    EXPECT_LE(cell.text.size(), static_cast<std::size_t>(columnInfo(c.column).width));
    EXPECT_TRUE(cellOf(c.column, FoundStar{{1, 2, 3}, 11, 1, 0, 0}).missing);
  }
}

// The hand-made pairs cover the four directions, the step across right ascension 0 and the poles;
// the random ones put a star within 2 degrees of the centre in each coordinate. Position angles
// count from north through east.
TEST(Separation, AgreesWithTheHaversineFormula) {
  struct Pair {
    double centreRa, centreDec;
    std::int32_t ra, spd;
  };
  std::vector<Pair> pairs = {
      {0, 0, 360000, 32400000},                     // 1 degree east: pa 90
      {0, 0, 0, 32760000},                          // 1 degree north: pa 0
      {10, 0, 0, 32400000},                         // 10 degrees west: pa 270
      {0, 0, 0, 32040000},                          // 1 degree south: pa 180
      {359.5, 10, 180000, 36000000},                // across right ascension 0
      {120, 89.9, 43200000, 64800000},              // the north pole seen from near it
      {120, -89.5, 108000000, 0},                   // the south pole
      {45, 89.999, 16200000 + 64800000, 64799000},  // across the pole
  };
  std::mt19937 random(12);
  std::uniform_real_distribution<double> raDeg(0, 360), decDeg(-90, 90), offset(-2, 2);
  for (int i = 0; i < 500; ++i) {
    const double ra = raDeg(random), dec = decDeg(random);
    // Adding 360 first keeps the result from going negative: 0.5 with an offset of -2 gives 358.5.
    double starRa = std::fmod(ra + offset(random) + 360, 360);
    const double starDec = std::clamp(dec + offset(random), -90.0, 90.0);
    // The cast drops fractions of a unit. This does no harm, because the expected separation is
    // computed from the stored units and not from starRa and starDec.
    pairs.push_back({ra, dec, static_cast<std::int32_t>(starRa * 360000),
                     static_cast<std::int32_t>((starDec + 90) * 360000)});
  }
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::Message()
                 << p.centreRa << " " << p.centreDec << " " << p.ra << " " << p.spd);
    const StarRecord record{p.ra, p.spd, 0};
    const Separation got = separationFrom(p.centreRa, p.centreDec, record);
    const Independent want =
        independentSeparation(p.centreRa, p.centreDec, p.ra / 360000.0, p.spd / 360000.0 - 90);
    EXPECT_NEAR(want.distArcsec, got.distArcsec, 1e-6);
    // Close to the centre a tiny rounding error in position swings the angle widely, so angles are
    // compared only beyond 1 arcsecond.
    if (want.distArcsec > 1) {
      const double difference = std::fabs(want.paDeg - got.paDeg);
      // The shorter way round the circle counts: 359.9999999 and 0.0000001 are 0.0000002 apart,
      // not almost 360.
      EXPECT_LT(std::min(difference, 360 - difference), 1e-6);
    }
    // The range holds at any distance, so these checks stand outside the condition.
    EXPECT_GE(got.paDeg, 0);
    EXPECT_LT(got.paDeg, 360);
  }
  // The four directions, by hand.
  EXPECT_NEAR(90, separationFrom(0, 0, {360000, 32400000, 0}).paDeg, 1e-9);
  EXPECT_NEAR(0, separationFrom(0, 0, {0, 32760000, 0}).paDeg, 1e-9);
  EXPECT_NEAR(180, separationFrom(0, 0, {0, 32040000, 0}).paDeg, 1e-9);
  EXPECT_NEAR(270, separationFrom(10, 0, {0, 32400000, 0}).paDeg, 1e-9);
  EXPECT_NEAR(3600, separationFrom(0, 0, {0, 32760000, 0}).distArcsec, 1e-9);
}

}  // namespace
}  // namespace vesk
