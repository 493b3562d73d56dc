// Whole queries on small catalogues that the tests write byte by byte.
#include <gtest/gtest.h>

#include "tests/vesk/e2e_test_support.h"

namespace vesk::e2e {
namespace {

// The typical request '12:30:00 -20:15 0.5' scans zone 675 with the box
// ra 67,308,141 to 67,691,858 and spd 24,930,000 to 25,290,000 (units of
// 1/360000 degree): a half-width in right ascension of 0.5 / cos(20.25
// degrees), 0.53294032900802760 degrees with the planner's degrees per radian.
constexpr std::int32_t raLow = 67308141;
// The half-width is 191858.52 units around the centre at 67500000. That gives 67308141.48 and
// 67691858.52, both cut to whole units.
constexpr std::int32_t raHigh = 67691858;
// (-20.25 - 0.5 + 90) x 360000, as spd is measured from the south pole. The declination limits are
// whole units, so nothing is cut here.
constexpr std::int32_t spdLow = 24930000;
constexpr std::int32_t spdHigh = 25290000;
const std::vector<std::string> typicalQuery = {"12:30:00", "-20:15", "0.5"};

// Takes the list by value, so the shared typicalQuery is unchanged for the next test.
std::vector<std::string> with(std::vector<std::string> arguments, const std::string& more) {
  arguments.push_back(more);
  return arguments;
}

TEST(CatalogueEndToEnd, TypicalRequestListsTheStarsOfTheBoxBrighterThanTheLimit) {
  TempDir dir;
  Catalogue catalogue(dir);
  // The third word of a record packs the magnitudes in tenths, blue in the thousands and red
  // below: 131123 is blue 13.1 and red 12.3, and 123 has no blue.
  catalogue.add(675, {
                         {67500000, 25110000, 131123},  // 12 30 00, -20 15 00
                         {67500000, 25110000, 170160},  // magRed 16.0: too faint
                         {67500000, 24000000, 131123},  // south of the box
                         {60000000, 25110000, 131123},  // in an earlier bin
                         {67600000, 25110000, 123},     // 12 31 06.667; magBlue missing
                     });
  catalogue.write();
  const Outcome outcome = runVesk(with(typicalQuery, "15"), "", dir.path());
  // The colour is blue minus red, 13.10 - 12.30 = +.80. Without a blue magnitude the second row
  // leaves both the colour and the blue column blank.
  EXPECT_EQ(
      "     1 12 30   .000 -20 15   .00 12.30  +.80 F5 13.10 12.60\n"
      "     2 12 31  6.667 -20 15   .00 12.30       XR\n",
      outcome.output);
  EXPECT_EQ("", outcome.errors);
  EXPECT_EQ(0, outcome.status);
}

// Each limit has one star on it and another one unit beyond. A unit is too small for the five
// printed decimals (raLow and raLow - 1 both show as 186.96706), so the number of rows is what
// reveals an outside star that got in.
TEST(CatalogueEndToEnd, AllFourLimitsBelongToTheBox) {
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(675, {
                         {raLow - 1, 25110000, 131123},
                         {raLow, 25110000, 131123},
                         {67500000, spdLow - 1, 131123},
                         {67500000, spdLow, 131123},
                         {67500000, spdHigh, 131123},
                         {67500000, spdHigh + 1, 131123},
                         {raHigh, 25110000, 131123},
                         {raHigh + 1, 25110000, 131123},
                     });
  catalogue.write();
  const Outcome outcome = runVesk(with(typicalQuery, "-0"), "", dir.path());
  EXPECT_EQ(
      "         1   186.96706   -20.25000      12.30 13.10\n"
      "         2   187.50000   -20.75000      12.30 13.10\n"
      "         3   187.50000   -19.75000      12.30 13.10\n"
      "         4   188.03294   -20.25000      12.30 13.10\n",
      outcome.output);
  EXPECT_EQ(0, outcome.status);
}

TEST(CatalogueEndToEnd, FirstRecordPastTheBoxEndsTheScan) {
  TempDir dir;
  // Written out of order on purpose: the scan trusts the order of the file.
  dir.write("cat/zone0675.cat", recordBytes({67500000, 25110000, 123}) +
                                    recordBytes({raHigh + 1, 25110000, 123}) +
                                    recordBytes({67500000, 25110000, 456}));
  // Each pair is the number of a bin's first record, counted from 1, and how many records the bin
  // has. Empty bins after the three records therefore start at 4, and those before them at 1.
  std::vector<std::pair<std::int64_t, std::int64_t>> bins(96, {4, 0});
  for (int k = 0; k < 49; ++k) bins[static_cast<std::size_t>(k)] = {1, 0};
  bins[49] = {1, 3};
  dir.write("cat/zone0675.acc", acceleratorText(bins));
  // The quoted directory comes first, then one line per zone with a disk number and the
  // accelerator file. The star file has the same name with the ending .cat.
  dir.write("vesk.cfg", "'cat/'\n0 zone0675.acc\n");
  const Outcome outcome = runVesk(with(typicalQuery, "-0"), "", dir.path());
  // The third record lies inside the box but follows one past raHigh. A second row, with 45.60,
  // would mean that the scan had read on.
  EXPECT_EQ("         1   187.50000   -20.25000      12.30   .00\n", outcome.output);
  EXPECT_EQ(0, outcome.status);
}

TEST(CatalogueEndToEnd, BoxAcrossRightAscensionZeroAndTwoZones) {
  // alpha 0, delta 0, size 1: segments 0..1 and 359..360 degrees, bands zone
  // 825 (-1 to 0) and zone 900 (0 to 1); the order is band by band, segment 1
  // first.
  TempDir dir;
  Catalogue catalogue(dir);
  // At declination 0 the half-width is exactly 1 degree, or 360000 units. The star at 360001 is
  // one unit too far east, and the one at spd 32760001 below is one unit too far north; neither is
  // listed.
  catalogue.add(825, {{129240000, 32040000, 100}, {0, 32400000, 200}, {360001, 32300000, 300}});
  catalogue.add(900, {{360000, 32760000, 400}, {129599999, 32400000, 500}, {0, 32760001, 600}});
  catalogue.write();
  const Outcome outcome = runVesk({"0", "0", "1", "-0"}, "", dir.path());
  // Row 4 is the star at 129599999 units, 359.999997 degrees, which rounds to 360.00000 in five
  // decimals. It comes last because it belongs to the second segment of the northern band.
  EXPECT_EQ(
      "         1      .00000      .00000      20.00   .00\n"
      "         2   359.00000    -1.00000      10.00   .00\n"
      "         3     1.00000     1.00000      40.00   .00\n"
      "         4   360.00000      .00000      50.00   .00\n",
      outcome.output);
  EXPECT_EQ(0, outcome.status);
}

TEST(CatalogueEndToEnd, DiskRequestsComeOncePerZoneOnTheConsole) {
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(825, {{0, 32300000, 100}});
  catalogue.add(900, {{0, 32500000, 200}});
  catalogue.write("3 zone0825.acc\n12 zone0900.acc\n");  // the first entry for a file counts
  Launch launch;
  launch.arguments = {"0", "0", "1", "-0"};
  // One line for each of the two requests: an empty line and a line of text are both accepted as
  // ENTER.
  launch.input = "\nanything\n";
  launch.directory = dir.path();
  launch.withTerminal = true;
  const Outcome outcome = runVesk(launch);
  EXPECT_EQ(banner +
                "Insert disk No.  3 \r\n...... and press ENTER \r\n"
                "Insert disk No. 12 \r\n...... and press ENTER \r\n",
            outcome.console);
  // The listing stays on standard output, apart from the requests on the terminal.
  EXPECT_EQ(
      "         1      .00000     -.27778      10.00   .00\n"
      "         2      .00000      .27778      20.00   .00\n",
      outcome.output);
  EXPECT_EQ(0, outcome.status);
}

// The first request tolerates the end of input and its zone is still listed; only the next read
// fails. Both zones name disk 3 and it is asked for twice, so requests go by zone and not by
// change of disk.
TEST(CatalogueEndToEnd, SecondDiskRequestAfterTheEndOfInputEndsTheRun) {
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(825, {{0, 32300000, 100}});
  catalogue.add(900, {{0, 32500000, 200}});
  catalogue.write("3 zone0825.acc\n3 zone0900.acc\n");
  Launch launch;
  launch.arguments = {"0", "0", "1", "-0"};
  launch.directory = dir.path();
  launch.withTerminal = true;
  const Outcome outcome = runVesk(launch);
  EXPECT_EQ(banner +
                "Insert disk No.  3 \r\n...... and press ENTER \r\n"
                "Insert disk No.  3 \r\n...... and press ENTER \r\n",
            outcome.console);
  EXPECT_EQ("         1      .00000     -.27778      10.00   .00\n", outcome.output);
  EXPECT_EQ(diagnostic("read start: end of file", "5 (unnamed)", "list io"), outcome.errors);
  EXPECT_EQ(1, outcome.status);
}

TEST(CatalogueEndToEnd, SelectionOfTwoChunksWithAStarFileThatEndsInTheSecond) {
  // 640,005 records in bin 1 by the table, 640,002 in the file: the first
  // chunk is listed, then the short second chunk ends the run.
  TempDir dir;
  // Differs from the star inside only in declination (spd 0 is the south pole) and magnitude. With
  // the same right ascension it is skipped without ending the scan, so the scan has to go through
  // the whole chunk.
  const std::string outside = recordBytes({100, 0, 100});
  const std::string inside = recordBytes({100, 32400000, 200});
  std::string records;
  records.reserve(640002 * 12);
  for (int i = 1; i <= 640002; ++i) records += (i == 5 || i == 640001) ? inside : outside;
  dir.write("cat/zone0900.cat", records);
  std::vector<std::pair<std::int64_t, std::int64_t>> bins(96, {640006, 0});
  bins[0] = {1, 640005};
  dir.write("cat/zone0900.acc", acceleratorText(bins));
  dir.write("vesk.cfg", "'cat/'\n0 zone0900.acc\n");
  // The box covers declination 0 to 1, so zone 900 is the only one needed and the only one
  // written.
  const Outcome outcome = runVesk({"0:0:1", "0.5", "0.5", "-0"}, "", dir.path());
  // Record 5 is listed from the first chunk. Record 640,001 is in the file and in the box too, but
  // its chunk comes up short, so it must not appear.
  EXPECT_EQ(
      "         1      .00028      .00000      20.00   .00\n"
      " Fatal Error Accessing cat/zone0900.cat\n",
      outcome.output);
  EXPECT_EQ(1, outcome.status);
}

// One broken setup and the exact result it must give. An empty config or accelerator means that
// the file is not created at all, which differs from a file holding only "\n".
struct FailureCase {
  const char* name;
  std::string config;
  std::string accelerator;  // written as cat/zone0675.acc unless empty
  bool starFile;
  std::string wantOutput;
  std::string wantErrors;
  int wantStatus;
};

TEST(CatalogueEndToEnd, EveryFailureEndsWithItsLine) {
  // A valid table in which no bin has any records, so an empty star file is enough for the cases
  // that need one.
  std::vector<std::pair<std::int64_t, std::int64_t>> bins(96, {1, 0});
  const std::string goodTable = acceleratorText(bins);
  // A line of the format (5X,2I12) has 5 + 12 + 12 characters and a newline, 30 in all. The resize
  // then drops whatever partial line might remain.
  std::string shortTable = goodTable.substr(0, goodTable.size() - 30);  // 95 lines
  shortTable.resize(shortTable.rfind('\n') + 1);
  std::string badTable = goodTable;
  // Position 10 falls in the first number. The format skips the first five characters, so a bad
  // one there would go unnoticed.
  badTable[10] = 'x';
  const std::string entry = "0 zone0675.acc\n";
  // Messages of the program itself are expected on standard output and run-time diagnostics on
  // standard error, never both in one case. In "no entry" the name differs only in case, so the
  // search must be case-sensitive and run to the end of the file. In "bad disk number" the faulty
  // line belongs to another zone, yet the message names the file being looked for.
  const FailureCase cases[] = {
      {"no vesk.cfg", "", goodTable, true,
       " Cannot Open or Read file: " + padded80("vesk.cfg") + "\n", "", 1},
      {"empty vesk.cfg", "\n", goodTable, true, "",
       diagnostic("list in: end of file", "11 named vesk.cfg", "list io"), 1},
      {"null first value", "/data/zones/\n" + entry, goodTable, true,
       " Cannot Open or Read file: " + padded80("vesk.cfg") + "\n", "", 1},
      {"bad disk number", "'cat/'\nx zone0001.acc\n" + entry, goodTable, true,
       " Cannot Open or Read file: " + padded80("zone0675.acc") + "\n", "", 1},
      {"no entry", "'cat/'\n3 ZONE0675.ACC\n", goodTable, true, "",
       diagnostic("list in: end of file", "11 named vesk.cfg", "list io"), 1},
      {"no accelerator file", "'cat/'\n" + entry, "", true,
       " Cannot Open or Read file: " + padded80("cat/zone0675.acc") + "\n", "", 1},
      {"95 lines", "'cat/'\n" + entry, shortTable, true, "",
       diagnostic("fmt: end of file", "1 named cat/zone0675.acc", "(5X,2I12)"), 1},
      {"bad character", "'cat/'\n" + entry, badTable, true, "",
       diagnostic("fmt: read unexpected character", "1 named cat/zone0675.acc", "(5X,2I12)"), 1},
      {"no star file", "'cat/'\n" + entry, goodTable, false,
       " Cannot Open or Read file: cat/zone0675.cat\n", "", 1},
      {"long directory", "'" + std::string(69, 'd') + "'\n" + entry, goodTable, true,
       " Catalogue directory in vesk.cfg is longer than 68 characters\n", "", 1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that no file of an earlier case can hide a missing one.
    TempDir dir;
    if (!c.config.empty()) dir.write("vesk.cfg", c.config);
    if (!c.accelerator.empty()) dir.write("cat/zone0675.acc", c.accelerator);
    if (c.starFile) dir.write("cat/zone0675.cat", "");
    const Outcome outcome = runVesk(typicalQuery, "", dir.path());
    EXPECT_EQ(c.wantOutput, outcome.output);
    EXPECT_EQ(c.wantErrors, outcome.errors);
    EXPECT_EQ(c.wantStatus, outcome.status);
  }
}

TEST(CatalogueEndToEnd, StarFileShorterThanItsTable) {
  TempDir dir;
  std::vector<std::pair<std::int64_t, std::int64_t>> bins(96, {3, 0});
  for (int k = 0; k < 49; ++k) bins[static_cast<std::size_t>(k)] = {1, 0};
  bins[49] = {1, 2};  // two records by the table, one in the file
  dir.write("cat/zone0675.acc", acceleratorText(bins));
  dir.write("cat/zone0675.cat", recordBytes({67500000, 25110000, 123}));
  dir.write("vesk.cfg", "'cat/'\n0 zone0675.acc\n");
  const Outcome outcome = runVesk(typicalQuery, "", dir.path());
  // The one record present lies in the box, but the read falls short of the table's count, so the
  // message appears with no star before it.
  EXPECT_EQ(" Fatal Error Accessing cat/zone0675.cat\n", outcome.output);
  EXPECT_EQ(1, outcome.status);
}

}  // namespace
}  // namespace vesk::e2e

namespace vesk::e2e {
namespace {

TEST(CatalogueEndToEnd, ClosedStandardDescriptorsCannotBeTakenByCatalogueFiles) {
  // Without descriptors 0 and 2, vesk.cfg would take 0 and the star file 2,
  // which the scan cannot tell from a failed open.
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(675, {{67500000, 25110000, 131123}});
  catalogue.write();
  Launch launch;
  launch.arguments = {"12:30:00", "-20:15", "0.5", "-0"};
  launch.directory = dir.path();
  // POSIX gives a newly opened file the lowest free descriptor, so closing 0 and 2 leaves exactly
  // those numbers to be taken. Standard output stays open to carry the listing.
  launch.closeInput = true;
  launch.closeErrors = true;
  const Outcome outcome = runVesk(launch);
  // The same row as with all descriptors open, which shows that the star file was opened and
  // scanned.
  EXPECT_EQ("         1   187.50000   -20.25000      12.30 13.10\n", outcome.output);
  EXPECT_EQ(0, outcome.status);
}

}  // namespace
}  // namespace vesk::e2e
