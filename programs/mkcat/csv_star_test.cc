/*
 * Checks how a table row becomes a catalogue star: the labels starColumns builds, then convertRow
 * on positions, magnitudes, zones, counts and messages. Most rows start as a line of CSV that
 * convertLine runs through the real scanner and appendRecord, so the tests also depend on what
 * these mark as null or faulty; the numbers of a binary table are put into a batch by hand.
 * Expected positions are in 1/360000 degree, with spd counted from the south pole.
 */
#include "mkcat/csv_star.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/csv_scan.h"
#include "tablein/delimited_reader.h"

namespace vesk {
namespace {

TEST(StarColumns, LabelledWithTheHeadersNames) {
  const std::vector<std::string> names{"HIP", "RAdeg", "DEdeg", "Vmag"};
  // Index 5 lies past the four names, so that label falls back on blue_mag while still giving the
  // field's number, 6.
  const StarColumns columns = starColumns({1, 2, 5, 3}, names);
  EXPECT_FALSE(columns.firstFour);
  EXPECT_EQ((std::array<std::string, 4>{"field 2 (RAdeg)", "field 3 (DEdeg)", "field 6 (blue_mag)",
                                        "field 4 (Vmag)"}),
            columns.label);
  EXPECT_TRUE(starColumns({0, 1, 2, 3}, {}).firstFour);
  // A default StarColumns must match what starColumns builds without a header, as convertLine
  // relies on the default.
  EXPECT_EQ(StarColumns{}.label, starColumns({0, 1, 2, 3}, {}).label);
}

// One line of CSV as the tables' reader gives it.
RowResult convertLine(std::string_view line, StarCounts& counts, const StarColumns& columns = {}) {
  CsvScanner scanner(line, 1, true, CsvDialect{',', true});
  CsvRecord record;
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function has
  // to return one.
  EXPECT_TRUE(scanner.next(record));
  TableBatch batch;
  appendRecord(batch, record);
  // The batch holds just this one record, hence row 0. counts is the caller's and adds up over
  // several calls.
  return convertRow(batch, 0, columns, counts);
}

// Positions as archives write them: sexagesimal, with units, in hours, and
// numbers of a binary table.
TEST(ConvertRow, PositionsInEveryForm) {
  struct Case {
    const char* line;
    bool raHours;
    std::int32_t ra;
    std::int32_t spd;
  };
  // The equator's spd, 32400000; northern declinations are added to it and southern ones taken
  // off.
  const std::int32_t equator = 90 * 360000;
  // The first six right ascensions are the same place: 10.5 degrees is 0.7 hours or 42 minutes. In
  // '-01 30 00' the sign covers the minutes too, -1.5 x 360000 = -540000. '10.5d' stays in degrees
  // although the column is in hours, since its own unit wins. In the last line a second of time is
  // 1500 units and a second of arc 100: 97200000 + 3240000 + 84504 = 100524504.
  const Case cases[] = {
      {"10.5,1,5,5", false, 3780000, equator + 360000},
      {"0.7,-1,5,5", true, 3780000, equator - 360000},
      {"00:42:00,+01:00:00,5,5", false, 3780000, equator + 360000},
      {"\"00 42 00\",\"-01 30 00\",5,5", false, 3780000, equator - 540000},
      {"0h42m,1d30m,5,5", false, 3780000, equator + 540000},
      {"10.5d,1,5,5", true, 3780000, equator + 360000},
      {"18:36:56.336,+38:47:01.28,5,5", false, 100524504, equator + 13962128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StarColumns columns;
    columns.raHours = c.raHours;
    StarCounts counts;
    const RowResult row = convertLine(c.line, counts, columns);
    ASSERT_TRUE(row.star) << row.error;
    EXPECT_EQ(c.ra, row.star->record.ra);
    EXPECT_EQ(c.spd, row.star->record.spd);
  }
  // The numbers of a binary table: a float as the shortest text of it.
  TableBatch batch;
  batch.beginRow(1);
  // The cells stand in the default order: ra, dec, blue, red. The last is null with no text, as a
  // missing number comes.
  for (const TableCell& cell :
       {TableCell{TableCell::Kind::real, false, {}, 0, 10.5},
        TableCell{TableCell::Kind::integer, false, {}, -1, 0},
        TableCell{TableCell::Kind::real, false, {}, 0, static_cast<double>(12.3f)},
        TableCell{TableCell::Kind::null, false, {}, 0, 0}}) {
    batch.addCell(cell);
  }
  StarCounts counts;
  const RowResult row = convertRow(batch, 0, StarColumns{}, counts);
  ASSERT_TRUE(row.star) << row.error;
  EXPECT_EQ(3780000, row.star->record.ra);
  EXPECT_EQ(equator - 360000, row.star->record.spd);
  // The float nearest 12.3 is not quite 12.3, but rounds to 123 tenths; with red missing the word
  // is 123 x 1000 + 0.
  EXPECT_EQ(123000, row.star->record.magWord);
  EXPECT_EQ(1, counts.redMissing);
}

TEST(ConvertRow, EveryMissingMagnitude) {
  for (const char* token : {"", "nan", "NaN", "null", "NULL", "--"}) {
    SCOPED_TRACE(token);
    StarCounts counts;
    const RowResult row = convertLine("10,1," + std::string(token) + ",5", counts);
    ASSERT_TRUE(row.star) << row.error;
    // Blue is 0 and red 5.0 is 50 tenths. The star is kept, as only a position is required.
    EXPECT_EQ(50, row.star->record.magWord);
    EXPECT_EQ(1, counts.blueMissing);
  }
}

TEST(ConvertRow, TakesTheValuesFromTheColumnsChosen) {
  const std::vector<std::string> names{"HIP", "Vmag", "RAdeg", "DEdeg", "Bmag"};
  // ra from field 3, dec from field 4, blue from field 5 and red from field 2. Field 1 is never
  // read, so the text 'HIP 1' in it does no harm.
  const StarColumns columns = starColumns({2, 3, 4, 1}, names);
  StarCounts counts;
  const RowResult row = convertLine("\"HIP 1\",5.0,10,1,5.5", counts, columns);
  ASSERT_TRUE(row.star.has_value()) << row.error;
  EXPECT_EQ(3600000, row.star->record.ra);
  EXPECT_EQ(32760000, row.star->record.spd);
  // Blue 5.5 and red 5.0 give 55 x 1000 + 50; with the two columns swapped it would be 50055.
  EXPECT_EQ(55050, row.star->record.magWord);
  EXPECT_EQ("", row.clamped);
  struct Case {
    const char* line;
    const char* error;
  };
  // Messages number the field by its place in the line, not by its role: red is the fourth value
  // but is reported as field 2.
  const Case cases[] = {
      {"1,5.0,10,1", "has 4 fields; field 5 (Bmag) is not there"},
      {"1,5.0,,1,5.5", "field 3 (RAdeg) is empty (only a magnitude may be missing)"},
      {"1,5.0,10,NaN,5.5",
       "field 4 (DEdeg): 'NaN' is not a number (only a magnitude may be missing)"},
      {"1,bright,10,1,5.5", "field 2 (Vmag): 'bright' is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.error, convertLine(c.line, counts, columns).error);
  }
  // counts is shared with the bad rows above, so still 1 shows that none of them was counted as a
  // star.
  EXPECT_EQ(1, counts.stars);
}

TEST(ConvertRow, SaysWhichMagnitudesWereClamped) {
  struct Case {
    const char* line;
    const char* clamped;
  };
  // Values that rounding alone brings into range are not reported: 0.05 is half a tenth and
  // becomes 1, 98.94 becomes 989. In the last line blue is clamped before red proves unreadable,
  // and that note must be gone again.
  const Case cases[] = {
      {"1,2,-1.46,-1.44",
       "field 3 (blue_mag): '-1.46' held at 0.1; field 4 (red_mag): '-1.44' held at 0.1"},
      {"1,2,5,99", "field 4 (red_mag): '99' held at 98.9"},
      {"1,2,0.05,98.94", ""},
      // A bad row is no star, and nothing of it was clamped.
      {"1,2,-1.46,x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StarCounts counts;
    EXPECT_EQ(c.clamped, convertLine(c.line, counts).clamped);
  }
}

TEST(ConvertRow, RoundsPositionsAndPlacesTheZone) {
  struct Case {
    const char* line;
    std::int32_t ra;
    std::int32_t spd;
    int zoneIndex;
  };
  // A zone is 7.5 degrees or 2700000 units high, so -7.5000014 degrees, at spd 29699999, is the
  // last unit of zone 10. 359.9999987 x 360000 is 129599999.53 and rounds to the full circle,
  // 359.9999986 gives 129599999.496 and does not. The two declinations of 0.0000125 are 4.5 units
  // from the equator: halves go up, to +5 in the north and to -4 in the south.
  const Case cases[] = {
      {"0,0,,", 0, 32400000, 12},
      {"83.001667,-0.299083,,", 29880600, 32292330, 11},
      // Right ascensions that round to the full circle wrap to 0.
      {"360,10,,", 0, 36000000, 13},
      {"359.9999987,10,,", 0, 36000000, 13},
      {"359.9999986,10,,", 129599999, 36000000, 13},
      // Just below 0 but rounding to 0 is 0.
      {"-0.000001,10,,", 0, 36000000, 13},
      // The poles: the north pole belongs to the last zone.
      {"10,90,,", 3600000, 64800000, 23},
      {"10,-90,,", 3600000, 0, 0},
      {"10,89.9999999,,", 3600000, 64800000, 23},
      // A zone boundary belongs to the zone above it.
      {"10,-82.5,,", 3600000, 2700000, 1},
      {"10,-82.5000014,,", 3600000, 2699999, 0},
      {"10,-82.5000013,,", 3600000, 2700000, 1},
      {"10,-7.5000014,,", 3600000, 29699999, 10},
      {"10,0.0000125,,", 3600000, 32400005, 12},
      {"10,-0.0000125,,", 3600000, 32399996, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StarCounts counts;
    const RowResult row = convertLine(c.line, counts);
    ASSERT_TRUE(row.star.has_value()) << row.error;
    EXPECT_EQ(c.ra, row.star->record.ra);
    EXPECT_EQ(c.spd, row.star->record.spd);
    EXPECT_EQ(c.zoneIndex, row.star->zoneIndex);
    // Both magnitudes are empty in these lines, which leaves the word at 0.
    EXPECT_EQ(0, row.star->record.magWord);
  }
}

TEST(ConvertRow, PacksMagnitudesInTenthsAndClampsPresentOnes) {
  struct Case {
    const char* magnitudes;  // blue, red
    std::int32_t magWord;
    std::int64_t blueClamped;
    std::int64_t redClamped;
    std::int64_t blueMissing;
    std::int64_t redMissing;
  };
  // Halves go up and are judged on the digits: 1.25 is 12.5 tenths and becomes 13, 1.249 becomes
  // 12, and 98.95 becomes 990 and is clamped. A magnitude given as 0 is held at 1, or it would
  // read as missing; that counts as clamped and not as missing.
  const Case cases[] = {
      {"13.1,12.3", 131123, 0, 0, 0, 0},
      {"1.25,1.249", 13012, 0, 0, 0, 0},
      {",7.0", 70, 0, 0, 1, 0},
      {"7.0,", 70000, 0, 0, 0, 1},
      {",", 0, 0, 0, 1, 1},
      {"nan,NaN", 0, 0, 0, 1, 1},
      {"\"\",NAN", 0, 0, 0, 1, 1},
      // Sirius and Vega: too bright for the format, held at 0.1.
      {"-1.43,-1.44", 1001, 1, 1, 0, 0},
      {"0.03,0.04", 1001, 1, 1, 0, 0},
      {"0.05,0.15", 1002, 0, 0, 0, 0},
      {"98.94,98.95", 989989, 0, 1, 0, 0},
      {"99.0,1e6", 989989, 1, 1, 0, 0},
      {"-0.00,0", 1001, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitudes);
    StarCounts counts;
    const RowResult row = convertLine(std::string("10,10,") + c.magnitudes, counts);
    ASSERT_TRUE(row.star.has_value()) << row.error;
    EXPECT_EQ(c.magWord, row.star->record.magWord);
    EXPECT_EQ(c.blueClamped, counts.blueClamped);
    EXPECT_EQ(c.redClamped, counts.redClamped);
    EXPECT_EQ(c.blueMissing, counts.blueMissing);
    EXPECT_EQ(c.redMissing, counts.redMissing);
    EXPECT_EQ(1, counts.stars);
  }
}

TEST(ConvertRow, CountsWrappedRightAscensions) {
  StarCounts counts;
  convertLine("360,0,1,1", counts);
  convertLine("359.9999987,0,1,1", counts);
  convertLine("359.9999986,0,1,1", counts);
  // 360 and 359.9999987 both reach the full circle after rounding; the third falls one unit short.
  // Wrapped stars are still stars, so all three count.
  EXPECT_EQ(2, counts.raWrapped);
  EXPECT_EQ(3, counts.stars);
}

TEST(ConvertRow, NamesTheFieldOfABadRowAndCountsNothing) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The limits are tested by the smallest step that fails: 90.0000014 degrees is 32400000.504
  // units, which rounds to one past the pole. '24:00:00' is refused by the sexagesimal reader,
  // although a plain 360 wraps to 0. A long text is shown by its first 40 characters. The last
  // line fails in the scanner, so its message names no field.
  const Case cases[] = {
      {"abc,0,1,1", "field 1 (ra_deg): 'abc' is not a number"},
      {",0,1,1", "field 1 (ra_deg) is empty (only a magnitude may be missing)"},
      {"-0.01,0,1,1", "field 1 (ra_deg): '-0.01' lies outside 0 to 360 degrees"},
      {"360.0000014,0,1,1", "field 1 (ra_deg): '360.0000014' lies outside 0 to 360 degrees"},
      {"10,,1,1", "field 2 (dec_deg) is empty (only a magnitude may be missing)"},
      {"10,90.0000014,1,1", "field 2 (dec_deg): '90.0000014' lies outside -90 to 90 degrees"},
      {"10,-91,1,1", "field 2 (dec_deg): '-91' lies outside -90 to 90 degrees"},
      {"10,1.2.3,1,1", "field 2 (dec_deg): '1.2.3' is not a number"},
      {"10,10,x,1", "field 3 (blue_mag): 'x' is not a number"},
      {"nan,0,1,1", "field 1 (ra_deg): 'nan' is not a number (only a magnitude may be missing)"},
      {"NULL,0,1,1", "field 1 (ra_deg): 'NULL' is not a number (only a magnitude may be missing)"},
      {"24:00:00,0,1,1", "field 1 (ra_deg): '24:00:00' lies outside 0 to 360 degrees"},
      {"10,+91:00:00,1,1", "field 2 (dec_deg): '+91:00:00' lies outside -90 to 90 degrees"},
      {"10,10,1,12345678901234567890123456789012345678901234567890x",
       "field 4 (red_mag): '1234567890123456789012345678901234567890...' is not a number"},
      {"10,10,1", "has 3 fields; the first four must be ra_deg, dec_deg, blue_mag and red_mag"},
      {"10", "has 1 field; the first four must be ra_deg, dec_deg, blue_mag and red_mag"},
      {"\"10\" 5,10,1,1", "text follows a closing quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StarCounts counts;
    const RowResult row = convertLine(c.line, counts);
    EXPECT_FALSE(row.star.has_value());
    EXPECT_EQ(c.error, row.error);
    EXPECT_EQ(0, counts.stars);
    // counts is new for each line, so a sum of 0 means that none of the four changed.
    EXPECT_EQ(0, counts.blueMissing + counts.redMissing + counts.blueClamped + counts.redClamped);
  }
}

}  // namespace
}  // namespace vesk
