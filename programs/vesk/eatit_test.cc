// The zone scan as vesk runs it, in-process: what it lists, what it asks for
// and how it ends on a damaged catalogue.
#include "vesk/eatit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/test_catalogue.h"
#include "vesk/run_test_support.h"

namespace vesk {
namespace {

using test::ScratchDir;
using test::TestCatalogue;

// Declinations are stored as distances from the south pole, so declination 0 lies 90 degrees up
// and declination 0.5 is spd0 + unitsPerDegree / 2.
const std::int32_t spd0 = 90 * unitsPerDegree;  // declination 0

// end is empty when the scan returned normally. The line that ends a run is found in end's text,
// not in output, which holds what was listed before.
struct Scan {
  std::optional<RunEnd> end;
  std::string output;
  std::string console;
  std::int32_t loadedZone;
};

// eatit for segment raStart..raEnd and band decLow..decHigh of zone 900, in
// the directory of the catalogue, in style -0 (plain decimal lines).
Scan scanOf(const ScratchDir& catalogue, double raStart, double raEnd, double decLow,
            double decHigh, int calls = 1) {
  // vesk.cfg is opened by its bare name, so the scan has to run inside the catalogue's directory.
  const test::InDirectory here(catalogue.path());
  // With arguments present the run is not in dialogue mode. The two empty lines of input are there
  // for a disk request, which reads one line.
  test::TestRun test({"1", "2", "3", "-0"}, "\n\n");
  // gimme does not run here, so the -0 among the arguments has no effect by itself and the style
  // digit is set by hand.
  test.run().vyp.digit = '0';
  test.run().query.nsav = 1;
  Scan scan;
  scan.end = runEndOf([&] {
    // The calls share one run, so a second one finds zone 900 already loaded.
    for (int i = 0; i < calls; ++i) eatit(test.run(), raStart, raEnd, 900, decLow, decHigh);
  });
  scan.output = test.output();
  scan.console = test.console();
  scan.loadedZone = test.run().query.loadedZone;
  return scan;
}

// The plain decimal line of a star at ra degrees, declination 0.5, with the
// red magnitude magRed.
std::string lineOf(int number, const char* ra, const char* magRed) {
  char line[80];
  std::snprintf(line, sizeof line, "%10d%12s%12s     %6s   .00\n", number, ra, ".50000", magRed);
  return line;
}

// The first star lies one unit below the box and is left out, while those exactly at 1 and 2
// degrees are listed because the limits are inclusive. The fourth, at declination 1.5, is skipped
// without ending the scan; the fifth, one unit past 2 degrees, ends it.
TEST(Eatit, ListsTheStarsOfTheBoxInFileOrderUpToTheFirstPastIt) {
  ScratchDir dir;
  TestCatalogue catalogue(dir);
  const std::int32_t dec = spd0 + unitsPerDegree / 2;
  // Magnitudes are in tenths, so 20 is listed as 2.00. They differ from star to star, which shows
  // in the output which ones were taken.
  catalogue.add(900, {{unitsPerDegree - 1, dec, 10},
                      {unitsPerDegree, dec, 20},
                      {unitsPerDegree * 2, dec, 30},
                      {unitsPerDegree * 2, dec + unitsPerDegree, 40},  // outside in declination
                      {unitsPerDegree * 2 + 1, dec, 50}});
  catalogue.write();
  const Scan scan = scanOf(dir, 1.0, 2.0, 0.0, 1.0);
  EXPECT_FALSE(scan.end.has_value());
  EXPECT_EQ(lineOf(1, "1.00000", "2.00") + lineOf(2, "2.00000", "3.00"), scan.output);
  EXPECT_EQ(900, scan.loadedZone);
}

TEST(Eatit, AsksForTheDiskOnceAndLoadsTheTableOnce) {
  ScratchDir dir;
  TestCatalogue catalogue(dir);
  catalogue.add(900, {{unitsPerDegree, spd0 + unitsPerDegree / 2, 20}});
  catalogue.write("7 zone0900.acc\n");
  const Scan twice = scanOf(dir, 0.0, 3.0, 0.0, 1.0, 2);
  EXPECT_FALSE(twice.end.has_value());
  // One request for two calls: the second skips the zone's entry, and with it the disk and the
  // table.
  EXPECT_EQ("Insert disk No.  7 \r\n...... and press ENTER \r\n", twice.console);
  // The same star is listed by both calls, and its number goes on from 1 to 2 since the count
  // belongs to the run.
  EXPECT_EQ(lineOf(1, "1.00000", "2.00") + lineOf(2, "1.00000", "2.00"), twice.output);
}

TEST(Eatit, EndsTheRunWithTheLineOfWhatFailed) {
  struct Case {
    const char* what;
    std::string config;
    std::string accelerator;
    std::string stars;
    std::string want;
  };
  // The table promises one star in the first bin, so the scan has a record to read. The star file
  // cut to 11 bytes cannot supply it, which gives the fatal line instead of the cannot-open one.
  std::array<std::int64_t, binCount> one{};
  one[0] = 1;
  const std::string table = acceleratorText(one);
  const std::string star = test::recordBytes({{unitsPerDegree, spd0, 20}});
  const std::string entry = "'cat/'\n0 zone0900.acc\n";
  // The names of vesk.cfg and of the accelerator file fill 80 characters.
  const auto cannotOpen = [](const std::string& name) {
    // The star file's path is written without this padding, so the cases that name it spell out
    // their whole line.
    return " Cannot Open or Read file: " + name + std::string(80 - name.size(), ' ') + "\n";
  };
  const Case cases[] = {
      {"no vesk.cfg", "", table, star, cannotOpen("vesk.cfg")},
      {"an unreadable entry", "'cat/'\nx zone0900.acc\n", table, star, cannotOpen("zone0900.acc")},
      {"no accelerator file", entry, "", star, cannotOpen("cat/zone0900.acc")},
      {"no star file", entry, table, "", " Cannot Open or Read file: cat/zone0900.cat\n"},
      {"a star file shorter than its table", entry, table, star.substr(0, 11),
       " Fatal Error Accessing cat/zone0900.cat\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // An empty string in a case means that the file is not created at all, not that it is empty.
    if (!c.config.empty()) dir.write("vesk.cfg", c.config);
    if (!c.accelerator.empty()) dir.write("cat/zone0900.acc", c.accelerator);
    if (!c.stars.empty()) dir.write("cat/zone0900.cat", c.stars);
    const Scan scan = scanOf(dir, 0.0, 3.0, -1.0, 1.0);
    ASSERT_TRUE(scan.end.has_value());
    EXPECT_EQ(1, scan.end->status);
    EXPECT_EQ(EndChannel::standardOutput, scan.end->channel);
    EXPECT_EQ(c.want, scan.end->text);
    EXPECT_EQ("", scan.output);
  }
}

TEST(Eatit, EndsTheRunWithTheDiagnosticOfAReadWithoutPaths) {
  ScratchDir dir;
  dir.write("vesk.cfg", "'cat/'\n0 zone0075.acc\n");
  // The only entry is for zone 75, so the search for 900 meets the end of vesk.cfg. That read has
  // an error path but no end path, hence the diagnostic and not the cannot-open line.
  const Scan noEntry = scanOf(dir, 0.0, 3.0, -1.0, 1.0);
  expectDiagnostic(noEntry.end,
                   diagnosticText("list in: end of file", "11 named vesk.cfg", "list io"));
  dir.write("vesk.cfg", "'cat/'\n0 zone0900.acc\n");
  dir.write("cat/zone0900.acc", "    1           1           x\n");
  // The x stands where the table's second number belongs, and the table's reads have no error
  // path.
  const Scan badTable = scanOf(dir, 0.0, 3.0, -1.0, 1.0);
  expectDiagnostic(badTable.end, diagnosticText("fmt: read unexpected character",
                                                "1 named cat/zone0900.acc", "(5X,2I12)"));
  // loadedZone is set only after the whole table is in, so a failed load does not leave the zone
  // marked as loaded.
  EXPECT_EQ(-1, badTable.loadedZone);
}

}  // namespace
}  // namespace vesk
