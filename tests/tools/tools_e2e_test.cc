// The tools as users run them, and vesk reading what vesk-mkcat wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "mkcat/mkcat.h"
#include "tests/tools/tools_test_support.h"

namespace vesk {
namespace {

using tooltest::CsvStar;
using tooltest::namesIn;
using tooltest::readFile;
using tooltest::runProgram;
using tooltest::TempDir;
using tooltest::writeFile;

// Builds the catalogue of csv (written as DIR/stars.csv) into DIR/cat.
void buildCatalogue(const TempDir& dir, const std::string& csv) {
  writeFile(dir.file("stars.csv"), csv);
  // An ASSERT that fails here returns from this helper only. The calling test goes on without a
  // catalogue and fails again at its next step.
  ASSERT_EQ(0, runProgram(VESK_MKCAT_BINARY, {"-o", "cat", "stars.csv"}, dir.path()).status);
}

// Stars of a box query: on and one unit beyond both declination limits, and
// on both sides of the lines given (zone or bin boundaries), at right
// ascensions well inside the box and just inside and outside its ends
// (0.99 and 1.01 of its half-width from the centre), and further away.
std::vector<CsvStar> starsAround(const tooltest::BoxQuery& box,
                                 const std::vector<std::int64_t>& extraRas,
                                 const std::vector<std::int64_t>& extraSpds) {
  const double pi = std::acos(-1.0);
  // An hour is 15 degrees and a degree 360000 units, so 0.0625 hours is 0.9375 degrees or 337500
  // units.
  const double centreUnits = box.alphaHours * 15.0 * unitsPerDegree;
  // Meridians draw together away from the equator, so the same width on the sky spans more right
  // ascension: at declination 20.25 a size of 1 degree becomes about 1.066 degrees, some 383700
  // units.
  const double halfWidthUnits = box.sizeDeg / std::cos(box.deltaDeg * pi / 180.0) * unitsPerDegree;
  std::set<std::int64_t> ras(extraRas.begin(), extraRas.end());
  // The ends themselves, -1 and 1, are left out: there the rounding of the cosine could decide
  // whether a star is listed. A step of 0.01 keeps the nearest stars thousands of units clear of
  // them in the larger box.
  for (const double share : {-1.5, -1.01, -0.99, -0.5, 0.0, 0.3, 0.99, 1.01, 1.5}) {
    const auto ra = static_cast<std::int64_t>(std::llround(centreUnits + share * halfWidthUnits));
    // The remainder in C++ takes the sign of the dividend, so a circle is added and the remainder
    // taken again. In the box around 0.0625 hours the share -0.99 gives about -42400, which
    // becomes about 129557600, just below 360 degrees.
    ras.insert((ra % fullCircle + fullCircle) % fullCircle);
  }
  // Polar distance counts from the south pole, hence the 90 added to the declination. The cast
  // truncates, which loses nothing for the boxes used here: 20.25 - 1 + 90 is 109.25 degrees,
  // exactly 39330000 units.
  const auto spdLow =
      static_cast<std::int64_t>((box.deltaDeg - box.sizeDeg + 90.0) * unitsPerDegree);
  const auto spdHigh =
      static_cast<std::int64_t>((box.deltaDeg + box.sizeDeg + 90.0) * unitsPerDegree);
  // The set drops a value that comes both from the caller and from the limits below, so no
  // position is written twice.
  std::set<std::int64_t> spds(extraSpds.begin(), extraSpds.end());
  for (const std::int64_t spd :
       {spdLow - 1000, spdLow - 1, spdLow, spdLow + 1, (spdLow + spdHigh) / 2, spdHigh - 1, spdHigh,
        spdHigh + 1, spdHigh + 1000}) {
    spds.insert(spd);
  }
  std::vector<CsvStar> stars;
  int i = 0;
  // Written from high to low right ascension, so that the catalogue has to
  // sort them.
  for (auto ra = ras.rbegin(); ra != ras.rend(); ++ra) {
    for (const std::int64_t spd : spds) {
      // A box near a pole would give distances beyond it, which no declination can express. The
      // skip comes before the counter, so the magnitudes run on without gaps.
      if (spd < 0 || spd > northPole) continue;
      ++i;
      // The counter gives neighbouring stars different magnitudes, in tenths, so a star listed in
      // another's place shows. The first star gets 11 and 21; each fifth gets 0 for blue, a
      // missing magnitude. All other values stay between 10 and 909, within the range that is kept
      // unclamped.
      stars.push_back({static_cast<std::int32_t>(*ra), static_cast<std::int32_t>(spd),
                       i % 5 == 0 ? 0 : 10 + i % 900, 20 + i % 800});
    }
  }
  return stars;
}

// One query in two forms: alpha, delta and size are the words passed to vesk, and box holds the
// same numbers for the expected listing. A change to one form needs the same change in the other,
// or the two sides answer different questions.
struct Query {
  const char* what;
  const char* alpha;
  const char* delta;
  const char* size;
  tooltest::BoxQuery box;
  std::vector<std::int64_t> ras;  // on lines the box crosses, and one unit on either side
  // Lines of polar distance, in units from the south pole; empty when the box crosses no zone
  // boundary.
  std::vector<std::int64_t> spds;
};

// The expected text is worked out from the same stars that go into the CSV, without reading the
// catalogue. A mistake in writing, sorting, indexing or reading the zones therefore shows as a
// difference between the two listings.
TEST(MkcatThenVesk, StyleZeroListsExactlyTheStarsInsideTheBox) {
  const std::int32_t deg = unitsPerDegree;
  // The last members are in catalogue units: 975 * deg / 10 is 97.5 degrees of right ascension,
  // the centre of the second box at 6.5 hours, and 75 * deg is declination -15.
  const Query queries[] = {
      // Right ascension from about 359.87 to 2.00 degrees, one zone.
      {"across right ascension 0",
       "0.0625",
       "20.25",
       "1",
       {0.0625, 20.25, 1.0},
       {0, 1, fullCircle - 1},
       {}},
      // Declinations -15.75 to -14.75 across the zone boundary at -15, and
      // right ascensions across the bin boundary at 97.5 degrees.
      {"across a zone boundary",
       "6.5",
       "-15.25",
       "0.5",
       {6.5, -15.25, 0.5},
       {975 * deg / 10 - 1, 975 * deg / 10, 975 * deg / 10 + 1},
       {75 * deg - 1, 75 * deg, 75 * deg + 1}},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.what);
    std::vector<CsvStar> stars = starsAround(q.box, q.ras, q.spds);
    TempDir dir;
    std::string csv = tooltest::csvText(stars);
    // True for the first query only, whose lines start with right ascension 0.
    if (q.ras.front() == 0) {
      // 360 degrees is kept as 0, after the stars already at 0.
      const std::int32_t spd = (110 * deg + 25 * deg / 100);  // the centre's declination
      // The polar distance of 110.25 degrees less 90 gives back the declination 20.25. A star at
      // right ascension 0 already has this very position, so the order of two equal stars is
      // tested too.
      csv += "360.000000000," + tooltest::degreesText(spd - 90 * deg) + ",,5.0,wrap\n";
      // Appended last here as in the CSV, since the order of equal stars follows the order of
      // input. The empty blue field is 0 and 5.0 is 50 tenths.
      stars.push_back({0, spd, 0, 50});
    }
    writeFile(dir.file("stars.csv"), csv);
    const tooltest::ProgramRun built =
        runProgram(VESK_MKCAT_BINARY, {"-o", dir.file("cat"), dir.file("stars.csv")});
    ASSERT_EQ(0, built.status) << built.errors;

    int ambiguous = 0;
    const std::string want =
        tooltest::decimalListing(tooltest::starsInBox(q.box, stars, ambiguous));
    // Checked after the call that sets it: the expected listing counts only if no star was too
    // close to call.
    ASSERT_EQ(0, ambiguous);
    // Without a lower bound, an expected listing that came out empty would agree with a vesk that
    // lists nothing.
    ASSERT_GT(std::count(want.begin(), want.end(), '\n'), 20);
    // vesk gets no catalogue argument; it finds vesk.cfg in the directory it runs in.
    const tooltest::ProgramRun listed =
        runProgram(VESK_BINARY, {q.alpha, q.delta, q.size, "-0"}, dir.file("cat"));
    EXPECT_EQ(want, listed.output);
    EXPECT_EQ("", listed.errors);
    EXPECT_EQ(0, listed.status);
  }
}

// Follows the exit status through its three values: 0 for no problem, 1 for a problem found in the
// catalogue, 2 when the check could not be made at all.
TEST(ToolsEndToEnd, CheckPassesABuiltCatalogueAndFailsADamagedOne) {
  TempDir dir;
  // Declination 1 is 91 degrees from the south pole. Zones are 7.5 degrees high and named by their
  // lower edge in tenths of a degree, so both stars fall in zone0900.
  buildCatalogue(dir, "ra_deg,dec_deg,blue_mag,red_mag\n10,1,5,5\n11,1,6,6\n");

  const tooltest::ProgramRun clean = runProgram(VESK_CHECK_BINARY, {}, dir.file("cat"));
  EXPECT_EQ("vesk-check: 24 zones, 2 records: no problems\n", clean.output);
  EXPECT_EQ("", clean.errors);
  EXPECT_EQ(0, clean.status);

  // The two records swapped: 11 degrees before 10.
  const std::string cat = dir.file("cat/zones/zone0900.cat");
  const std::string records = readFile(cat);
  // A record takes 12 bytes. Swapping two whole records keeps the length and each record's
  // content, so the order is the one thing left to report: 3600000 is 10 degrees and 3960000 is
  // 11.
  writeFile(cat, records.substr(12) + records.substr(0, 12));
  const tooltest::ProgramRun damaged = runProgram(VESK_CHECK_BINARY, {}, dir.file("cat"));
  EXPECT_EQ(
      "zones/zone0900.cat: record 2: ra 3600000 is below the ra of the record before, 3960000: "
      "not sorted by right ascension\n"
      "vesk-check: 24 zones, 2 records: 1 problem\n",
      damaged.output);
  EXPECT_EQ(1, damaged.status);

  // The records in zone 900 are still swapped. The run passes because it checks only the two zones
  // named, the first and the last, and neither holds a star.
  const tooltest::ProgramRun elsewhere =
      runProgram(VESK_CHECK_BINARY, {"-C", dir.file("cat"), "0", "1725"});
  EXPECT_EQ("vesk-check: 2 zones, 0 records: no problems\n", elsewhere.output);
  EXPECT_EQ(0, elsewhere.status);

  // No catalogue: nothing could be checked.
  const tooltest::ProgramRun nowhere = runProgram(VESK_CHECK_BINARY, {}, dir.path());
  // The test's directory has the catalogue one level down, which is where the hint in parentheses
  // comes from.
  EXPECT_EQ(
      "vesk.cfg: cannot be opened: there is none in the working directory; run vesk-check where "
      "vesk.cfg is, or pass -C DIR (cat/ holds one)\n"
      "vesk-check: 0 zones, 0 records: 1 problem\n",
      nowhere.output);
  EXPECT_EQ(2, nowhere.status);

  // A usage error goes to the error stream, whereas problems of a catalogue go to standard output.
  const tooltest::ProgramRun usage = runProgram(VESK_CHECK_BINARY, {"--bogus"});
  EXPECT_EQ("vesk-check: unknown option '--bogus'\nTry 'vesk-check --help'.\n", usage.errors);
  EXPECT_EQ(2, usage.status);

  const tooltest::ProgramRun version = runProgram(VESK_CHECK_BINARY, {"--version"});
  EXPECT_EQ("vesk-check 1.3\n", version.output);
  EXPECT_EQ(0, version.status);
}

// The mistakes a first catalogue is made with, each named with what to do.
TEST(ToolsEndToEnd, CheckSaysTheLikelyCause) {
  TempDir dir;
  buildCatalogue(dir, "ra_deg,dec_deg,blue_mag,red_mag\n10,1,5,5\n11,1,6,6\n");
  const std::string config = readFile(dir.file("cat/vesk.cfg"));
  // The cases below cut and patch this text by position, so its start is pinned first: 9
  // characters for the directory line with its newline, then 15 for the first entry.
  ASSERT_EQ("'zones/'\n0 zone0000.acc\n", config.substr(0, 24));
  // Everything after the directory line, so that a case can put its own first line before it.
  const std::string entries = config.substr(9);
  // Works on a copy, so each case starts from the intact text. The 14 characters replaced stop
  // before the newline: an empty replacement leaves a blank line, and later entries do not move
  // up.
  const auto entry825As = [&](const std::string& line) {
    std::string text = config;
    return text.replace(text.find("0 zone0825.acc\n"), 14, line);
  };
  ASSERT_EQ(13, std::count(config.begin(), config.begin() + config.find("zone0825"), '\n') + 1);
  // A problem with the directory or with vesk.cfg as a whole ends the check before any zone is
  // counted. A single missing entry costs only its own zone, so noEntry has 23 zones and still
  // both records, which lie in zone 900.
  const std::string none = "vesk-check: 0 zones, 0 records: 1 problem\n";
  const std::string noEntry = "vesk-check: 23 zones, 2 records: 1 problem\n";
  struct Case {
    const char* what;
    std::string config;  // of cat/vesk.cfg
    std::vector<std::string> arguments;
    std::string directory;  // where it runs, in the test's directory
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"no final separator",
       "'zones'\n" + entries,
       {},
       "cat",
       "vesk.cfg: the catalogue directory 'zones' does not end with '/', so vesk opens "
       "zoneszone0000.acc; did you mean 'zones/'?\n" +
           none,
       1},
      {"no apostrophes",
       "zones/\n" + entries,
       {},
       "cat",
       "vesk.cfg: line 1: the catalogue directory reads as 'zones', since a value without "
       "apostrophes ends at a slash; write it in apostrophes: 'zones/'\n" +
           none,
       1},
      {"no apostrophes, on a later line",
       "\n  ./zones/ ! the stars\n" + entries,
       {},
       "cat",
       "vesk.cfg: line 2: the catalogue directory reads as '.', since a value without "
       "apostrophes ends at a slash; write it in apostrophes: './zones/'\n" +
           none,
       1},
      {"a blank and no apostrophes",
       "my zones/\n" + entries,
       {},
       "cat",
       "vesk.cfg: line 1: the catalogue directory reads as 'my', since a value without "
       "apostrophes ends at a blank; write it in apostrophes: 'my zones/'\n" +
           none,
       1},
      {"an absolute directory without apostrophes",
       "/media/disk/zones/\n" + entries,
       {},
       "cat",
       "vesk.cfg: line 1: the catalogue directory is a null value, since a value without "
       "apostrophes ends at a slash and this one begins with it; write it in apostrophes: "
       "'/media/disk/zones/'\n" +
           none,
       1},
      {"a directory that is not there",
       "'elsewhere/'\n" + entries,
       {},
       "cat",
       "vesk.cfg: the catalogue directory 'elsewhere/' does not exist\n" + none,
       1},
      {"a directory without the zone files",
       "'./'\n" + entries,
       {},
       "cat",
       "vesk.cfg: the catalogue directory './' holds none of the zone files\n" + none,
       1},
      {"an empty directory prefix",
       "''\n" + entries,
       {"0", "900"},
       "cat",
       "vesk.cfg: the catalogue directory is empty, which puts the files of the zones checked "
       "beside vesk.cfg, and none of them is there\n" +
           none,
       1},
      {"an entry missing",
       entry825As(""),
       {},
       "cat",
       "vesk.cfg: has no entry for zone0825.acc, so vesk ends a query in that zone with an "
       "end-of-file diagnostic\n" +
           noEntry,
       1},
      {"an entry in capitals",
       entry825As("0 ZONE0825.ACC\n"),
       {},
       "cat",
       "vesk.cfg: has no entry for zone0825.acc: line 13 names ZONE0825.ACC, and vesk compares "
       "the names exactly, capitals and all\n" +
           noEntry,
       1},
      {"an entry with a directory",
       entry825As("0 'zones/zone0825.acc'\n"),
       {},
       "cat",
       "vesk.cfg: has no entry for zone0825.acc: line 13 names zones/zone0825.acc, and an entry "
       "names the file alone (the directory comes from line 1)\n" +
           noEntry,
       1},
      {"an entry with a directory and no apostrophes",
       entry825As("0 zones/zone0825.acc\n"),
       {},
       "cat",
       "vesk.cfg: has no entry for zone0825.acc: line 13 names zones/zone0825.acc, and an entry "
       "names the file alone (the directory comes from line 1)\n" +
           noEntry,
       1},
      {"an entry with three digits",
       entry825As("0 zone825.acc\n"),
       {},
       "cat",
       "vesk.cfg: has no entry for zone0825.acc: line 13 names zone825.acc, and vesk's name has "
       "four digits\n" +
           noEntry,
       1},
      {"an entry after another on its line",
       entry825As("").replace(config.find("0 zone0750.acc") + 14, 0, " 0 zone0825.acc"),
       {},
       "cat",
       "vesk.cfg: has no entry for zone0825.acc: line 12 holds the name, but not as an entry that "
       "vesk reads (a disk number, then the name)\n" +
           noEntry,
       1},
      {"run from the directory above",
       config,
       {},
       "",
       "vesk.cfg: cannot be opened: there is none in the working directory; run vesk-check where "
       "vesk.cfg is, or pass -C DIR (cat/ holds one)\n" +
           none,
       2},
      {"run from a directory without one below",
       config,
       {},
       "cat/zones",
       "vesk.cfg: cannot be opened: there is none in the working directory; run vesk-check where "
       "vesk.cfg is, or pass -C DIR\n" +
           none,
       2},
      {"--catalogue",
       config,
       {"--catalogue", "cat"},
       "",
       "vesk-check: 24 zones, 2 records: no problems\n",
       0},
      {"--catalogue=",
       config,
       {"--catalogue=cat", "900"},
       "",
       "vesk-check: 1 zone, 2 records: no problems\n",
       0},
      {"--catalogue naming a directory that is not there",
       config,
       {"--catalogue", "cats"},
       "",
       "vesk.cfg: cannot be opened: the directory cats does not exist\n" + none,
       2},
      {"-C naming a directory without one",
       config,
       {"-C", "cat/zones"},
       "",
       "vesk.cfg: cannot be opened: there is none in cat/zones\n" + none,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so nothing carries over from the one before. The zone files stay
    // as built, and what a case reports comes from vesk.cfg, the arguments and the directory
    // alone.
    writeFile(dir.file("cat/vesk.cfg"), c.config);
    // An empty directory member stands for the test's own directory, the one above cat.
    const tooltest::ProgramRun run =
        runProgram(VESK_CHECK_BINARY, c.arguments, dir.file(c.directory));
    EXPECT_EQ(c.output, run.output);
    EXPECT_EQ("", run.errors);
    EXPECT_EQ(c.status, run.status);
  }
}

TEST(ToolsEndToEnd, CheckSumsNameTheFileThatChanged) {
  TempDir dir;
  buildCatalogue(dir, "ra_deg,dec_deg,blue_mag,red_mag\n10,1,5,5\n11,1,6,6\n");
  const tooltest::ProgramRun clean = runProgram(VESK_CHECK_BINARY, {"--sums"}, dir.file("cat"));
  // Each of the 24 zones has two files, .acc and .cat, which makes 48 checksums.
  EXPECT_EQ("vesk-check: 24 zones, 2 records, 48 checksums: no problems\n", clean.output);
  EXPECT_EQ("", clean.errors);
  EXPECT_EQ(0, clean.status);

  // A magnitude changed: a record that still reads as a record.
  const std::string cat = dir.file("cat/zones/zone0900.cat");
  std::string records = readFile(cat);
  // Byte 11 is the last of the first 12-byte record. Flipping one bit there keeps the file's
  // length and the order of the records, so only the checksum can tell.
  records[11] = static_cast<char>(records[11] ^ 1);
  writeFile(cat, records);
  const tooltest::ProgramRun damaged = runProgram(VESK_CHECK_BINARY, {"--sums"}, dir.file("cat"));
  EXPECT_EQ(
      "zones/zone0900.cat: does not match its checksum in zones/SHA256SUMS\n"
      "vesk-check: 24 zones, 2 records, 48 checksums: 1 problem\n",
      damaged.output);
  EXPECT_EQ(1, damaged.status);
  // The same damaged catalogue passes without --sums: checksums are compared only on request.
  EXPECT_EQ(0, runProgram(VESK_CHECK_BINARY, {}, dir.file("cat")).status);

  // With no list of checksums the run still ends with 0. The summary leaves the checksums out and
  // a line on the error stream says so, although the changed magnitude is still in the file.
  std::filesystem::remove(dir.file("cat/zones/SHA256SUMS"));
  const tooltest::ProgramRun none = runProgram(VESK_CHECK_BINARY, {"--sums"}, dir.file("cat"));
  EXPECT_EQ("vesk-check: 24 zones, 2 records: no problems\n", none.output);
  EXPECT_EQ("vesk-check: zones/SHA256SUMS does not exist: no checksums to verify\n", none.errors);
  EXPECT_EQ(0, none.status);
}

// Output that cannot be written outranks every other result: the status is 2 whether the run would
// have ended with 0, as for the help or a clean catalogue, or with 1 for a problem found.
TEST(ToolsEndToEnd, CheckCannotWriteItsStandardOutput) {
  TempDir dir;
  buildCatalogue(dir, "ra_deg,dec_deg,blue_mag,red_mag\n11,1,6,6\n10,1,5,5\n");
  const std::string zone0900 = dir.file("cat/zones/zone0900.cat");
  const std::string records = readFile(zone0900);
  tooltest::ProgramSetup setup;
  setup.directory = dir.file("cat");
  // On Linux a write to /dev/full fails with "No space left on device", so no disk has to be
  // filled.
  setup.standardOutput = "/dev/full";
  const std::string failure = "vesk-check: cannot write standard output: No space left on device\n";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string stars;
  };
  // The CSV has 11 degrees before 10, but vesk-mkcat sorts, so records as read is the sound order
  // and the swapped text is the damaged one.
  const Case cases[] = {
      {"a clean catalogue", {}, records},
      {"a problem to show", {}, records.substr(12) + records.substr(0, 12)},
      {"the help", {"--help"}, records},
      {"the version", {"--version"}, records},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores or damages the zone for each case, so the order of the cases does not matter.
    writeFile(zone0900, c.stars);
    const tooltest::ProgramRun run = runProgram(VESK_CHECK_BINARY, c.arguments, setup);
    EXPECT_EQ(failure, run.errors);
    EXPECT_EQ(2, run.status);
  }
}

// One bad row is enough to stop the whole catalogue: the first row is good, yet not even the
// output directory appears. Right ascension may go up to 360, so 400 is refused rather than
// wrapped.
TEST(ToolsEndToEnd, MkcatReportsBadRowsWithStatus1AndWritesNothing) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), "10,1,5,5\n400,1,5,5\n");
  const tooltest::ProgramRun run =
      runProgram(VESK_MKCAT_BINARY, {"-o", "cat", "stars.csv"}, dir.path());
  EXPECT_EQ(
      "stars.csv:2: field 1 (ra_deg): '400' lies outside 0 to 360 degrees\n"
      "vesk-mkcat: 1 bad row; no catalogue written\n",
      run.errors);
  EXPECT_EQ("", run.output);
  EXPECT_EQ(1, run.status);
  EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));

  const tooltest::ProgramRun usage = runProgram(VESK_MKCAT_BINARY, {"stars.csv"}, dir.path());
  EXPECT_EQ("vesk-mkcat: no output directory (-o DIR)\nTry 'vesk-mkcat --help'.\n", usage.errors);
  EXPECT_EQ(2, usage.status);

  const tooltest::ProgramRun help = runProgram(VESK_MKCAT_BINARY, {"--help"});
  // Compared with the program's own constant, so a change to the help text needs no change here.
  EXPECT_EQ(mkcatHelp, help.output);
  EXPECT_EQ(0, help.status);
}

// What vesk-mkcat says on the error stream about its input, and whether it
// wrote a catalogue.
TEST(ToolsEndToEnd, MkcatSaysWhatItMadeOfItsInput) {
  const std::string header = "ra_deg,dec_deg,blue_mag,red_mag\n";
  const std::string noStar =
      "vesk-mkcat: no star in the input; no catalogue written (--allow-empty writes one without "
      "stars)\n";
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
    std::string errors;
    int status;
  };
  // Notes on the error stream do not change the status: a guessed header line, a clamped magnitude
  // or a repeated position still gives 0 and a catalogue. Bad rows, a missing column and an input
  // without stars give 1, and an unusable option gives 2.
  const Case cases[] = {
      {"a header line found",
       header + "10,1,5,5\n",
       {},
       "stars.csv:1: taken as the header line, since field 1, 'ra_deg', is not a number (--header "
       "no reads it as a star)\n",
       0},
      {"a header line said so", header + "10,1,5,5\n", {"--header", "yes"}, "", 0},
      {"a header line read as a star",
       header + "10,1,5,5\n",
       {"--header", "no"},
       "stars.csv:1: field 1 (ra_deg): 'ra_deg' is not a number\n"
       "vesk-mkcat: 1 bad row; no catalogue written\n",
       1},
      {"a column not in the header line",
       header + "10,1,5,5\n",
       {"--columns", "ra=RAdeg,dec=dec_deg,blue=blue_mag,red=red_mag"},
       "vesk-mkcat: stars.csv:1: the header line has no column 'RAdeg' for ra (its columns: "
       "'ra_deg', 'dec_deg', 'blue_mag', 'red_mag')\n",
       1},
      {"no star", "# none yet\n" + header, {"--header", "yes"}, noStar, 1},
      {"no star, allowed", "", {"--allow-empty"}, "", 0},
      {"a magnitude clamped",
       "10,1,-1.46,5\n",
       {},
       "stars.csv:1: field 3 (blue_mag): '-1.46' held at 0.1\n",
       0},
      {"two stars at one position",
       "10,1,5,5\n10,1,6,6\n",
       {},
       "vesk-mkcat: 2 stars at ra 10.0000000, dec 1.0000000\n"
       "vesk-mkcat: 1 star has the position of a star read before it (ra and dec to 0.01 "
       "arcsecond); kept (--reject-duplicates drops it)\n",
       0},
      {"two stars at one position, one dropped",
       "10,1,5,5\n10,1,6,6\n",
       {"--reject-duplicates"},
       "vesk-mkcat: 2 stars at ra 10.0000000, dec 1.0000000\n"
       "vesk-mkcat: 1 star has the position of a star read before it (ra and dec to 0.01 "
       "arcsecond); dropped, the first at each position kept\n",
       0},
      {"columns of no use",
       "10,1,5,5\n",
       {"--columns", "ra=1,dec=2"},
       "vesk-mkcat: bad column setting 'ra=1,dec=2': it gives no blue=COLUMN\n"
       "Try 'vesk-mkcat --help'.\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case, so that the checks for cat below see the work of this run alone.
    TempDir dir;
    writeFile(dir.file("stars.csv"), c.csv);
    std::vector<std::string> arguments = {"-o", "cat"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("stars.csv");
    const tooltest::ProgramRun run = runProgram(VESK_MKCAT_BINARY, arguments, dir.path());
    EXPECT_EQ(c.errors, run.errors);
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.status == 0, std::filesystem::exists(dir.file("cat/vesk.cfg")));
    // Checked apart from vesk.cfg, so that a failed run may not leave an empty or half-filled
    // directory behind.
    EXPECT_EQ(c.status == 0, std::filesystem::exists(dir.file("cat")));
  }
}

TEST(ToolsEndToEnd, MkcatReadsStandardInputAndReportsCounts) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), "ra,dec,B,R\n360,-90,-1.5,\n");
  // Standard input is /dev/null for runProgram, so the CSV comes as a file
  // here and "-" is read empty.
  const tooltest::ProgramRun run = runProgram(
      VESK_MKCAT_BINARY, {"--output", "cat", "--prefix", "./", "stars.csv", "-"}, dir.path());
  EXPECT_EQ(
      "vesk-mkcat: wrote cat/vesk.cfg and 24 zones in cat/\n"
      "  rows read:        1 (and 1 header line)\n"
      "  stars written:    1\n"
      "  blue magnitudes:  0 missing, 1 clamped into 0.1 to 98.9\n"
      "  red magnitudes:   1 missing, 0 clamped into 0.1 to 98.9\n"
      "  right ascensions: 1 at 360 degrees kept as 0\n",
      run.output);
  EXPECT_EQ(0, run.status);
  // The one row carries four edge values: 360 is kept as 0, declination -90 is polar distance 0,
  // blue -1.5 is held at 0.1 or 1 tenth, and the empty red is 0. The third number holds both
  // magnitudes, blue times 1000 plus red: 1 * 1000 + 0.
  EXPECT_EQ(tooltest::recordBytes({{0, 0, 1000}}), readFile(dir.file("cat/zone0000.cat")));
}

// A table as a survey's archive gives it: tabs between the fields, a
// byte-order mark, comments, the columns in an order of its own and named in
// a header line.
TEST(MkcatThenVesk, ATabSeparatedTableWithItsColumnsNamed) {
  TempDir dir;
  // The first three bytes are the UTF-8 byte-order mark, which must be passed over for the # to
  // begin a comment. Both nan and the empty field count as a missing blue magnitude, and the name
  // column is used by no setting.
  writeFile(dir.file("stars.tsv"),
            "\xEF\xBB\xBF# two stars\n"
            "name\tV\tB\tDEdeg\tRAdeg\n"
            "# south of the equator\n"
            "A\t10\tnan\t-0.277778\t0\n"
            "B\t20\t\t0.277778\t360\n");
  const tooltest::ProgramRun built = runProgram(VESK_MKCAT_BINARY,
                                                {"-o", "cat", "--delimiter", "tab", "--columns",
                                                 "ra=RAdeg,dec=DEdeg,blue=B,red=V", "stars.tsv"},
                                                dir.path());
  EXPECT_EQ("", built.errors);
  EXPECT_EQ(
      "vesk-mkcat: wrote cat/vesk.cfg and 24 zones in cat/zones/\n"
      "  rows read:        2 (and 1 header line)\n"
      "  stars written:    2\n"
      "  blue magnitudes:  2 missing, 0 clamped into 0.1 to 98.9\n"
      "  red magnitudes:   0 missing, 0 clamped into 0.1 to 98.9\n"
      "  right ascensions: 1 at 360 degrees kept as 0\n",
      built.output);
  ASSERT_EQ(0, built.status);
  const tooltest::ProgramRun listed =
      runProgram(VESK_BINARY, {"0", "0", "1", "-0"}, dir.file("cat"));
  // Both stars are at right ascension 0, one given as 360, and the southern zone is listed first.
  // -0.277778 degrees rounds to -100000 units, which prints as -.27778. The red magnitude comes
  // first, and a missing blue one prints as .00.
  EXPECT_EQ(
      "         1      .00000     -.27778      10.00   .00\n"
      "         2      .00000      .27778      20.00   .00\n",
      listed.output);
  EXPECT_EQ(0, listed.status);
}

// A catalogue directory of an absolute name: the zone files go there, and
// vesk run where vesk.cfg is finds them, also once replaced.
TEST(MkcatThenVesk, AnAbsolutePrefixIsWhereVeskFindsTheZones) {
  TempDir dir;
  // One star in zone 825 and one in zone 900, at ra 0.
  writeFile(dir.file("old.csv"), "0,-0.277778,,10\n0,0.277778,,20\n");
  writeFile(dir.file("new.csv"), "0,-0.277778,,30\n0,0.277778,,40\n");
  const std::string disk = dir.file("disk/stars/");
  const tooltest::ProgramRun built =
      runProgram(VESK_MKCAT_BINARY, {"-o", "cat", "-p", disk, "old.csv"}, dir.path());
  ASSERT_EQ(0, built.status) << built.errors;
  // With an absolute prefix nothing but vesk.cfg goes into the output directory; the 48 zone files
  // and SHA256SUMS are all under disk.
  EXPECT_EQ((std::set<std::string>{"vesk.cfg"}), namesIn(dir.file("cat")));
  EXPECT_EQ(49u, namesIn(disk).size());
  const tooltest::ProgramRun listed =
      runProgram(VESK_BINARY, {"0", "0", "1", "-0"}, dir.file("cat"));
  EXPECT_EQ(
      "         1      .00000     -.27778      10.00   .00\n"
      "         2      .00000      .27778      20.00   .00\n",
      listed.output);
  EXPECT_EQ(0, listed.status);

  const tooltest::ProgramRun replaced =
      runProgram(VESK_MKCAT_BINARY, {"--replace", "-o", "cat", "-p", disk, "new.csv"}, dir.path());
  ASSERT_EQ(0, replaced.status) << replaced.errors;
  // A replacement writes its zones into a new directory beside the old one, with .2 added to the
  // name, and the old directory is gone afterwards.
  EXPECT_EQ((std::set<std::string>{"stars.2"}), namesIn(dir.file("disk")));
  // Run from the same place with the same arguments: vesk.cfg now leads to the new directory, and
  // magnitudes 30 and 40 instead of 10 and 20 show which stars were read.
  const tooltest::ProgramRun again =
      runProgram(VESK_BINARY, {"0", "0", "1", "-0"}, dir.file("cat"));
  EXPECT_EQ(
      "         1      .00000     -.27778      30.00   .00\n"
      "         2      .00000      .27778      40.00   .00\n",
      again.output);
  EXPECT_EQ(0, again.status);
  const tooltest::ProgramRun checked = runProgram(VESK_CHECK_BINARY, {"--sums"}, dir.file("cat"));
  EXPECT_EQ("vesk-check: 24 zones, 2 records, 48 checksums: no problems\n", checked.output);
  EXPECT_EQ(0, checked.status);
}

// Holds vesk in the middle of a query with a pipe as its standard input, replaces the catalogue
// meanwhile, then lets vesk go on. The steps must keep this order, or the replacement falls before
// or after the query instead of within it.
TEST(MkcatThenVesk, AQueryThatSeesTheCatalogueReplacedEndsBeforeTheNewStars) {
  TempDir dir;
  // One star in zone 825 and one in zone 900, at ra 0; zone 900 is on disk 3.
  writeFile(dir.file("old.csv"), "0,-0.277778,,10\n0,0.277778,,20\n");
  writeFile(dir.file("new.csv"), "0,-0.277778,,30\n0,0.277778,,40\n");
  ASSERT_EQ(
      0, runProgram(VESK_MKCAT_BINARY, {"-o", "cat", "-d", "900=3", "old.csv"}, dir.path()).status);
  int input[2];
  // Close-on-exec keeps the programs started below from inheriting stray copies of the pipe's
  // ends. A copy of the write end held by vesk itself would keep its input from ever ending.
  ASSERT_EQ(0, ::pipe2(input, O_CLOEXEC));
  tooltest::ProgramSetup setup;
  setup.directory = dir.file("cat");
  setup.standardInput = input[0];
  // A file, so that the test can read the listing while vesk is still running.
  setup.standardOutput = dir.file("listing");
  tooltest::StartedProgram vesk(VESK_BINARY, {"0", "0", "1", "-0"}, setup);
  ::close(input[0]);
  // Zone 825 is listed; vesk then waits for disk 3.
  const std::string line825 = "         1      .00000     -.27778      10.00   .00\n";
  // A limit on the wait, so that a vesk that never lists the first star fails the test instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (readFile(dir.file("listing")) != line825 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The loop also ends at the deadline, so the text is read once more to tell which of the two
  // happened.
  ASSERT_EQ(line825, readFile(dir.file("listing")));
  const tooltest::ProgramRun replaced = runProgram(
      VESK_MKCAT_BINARY, {"--replace", "-o", "cat", "-d", "900=3", "new.csv"}, dir.path());
  ASSERT_EQ(0, replaced.status) << replaced.errors;
  // The old zones directory is already gone here, while vesk is still waiting with the old
  // vesk.cfg read.
  ASSERT_EQ((std::set<std::string>{"vesk.cfg", "zones.2"}), namesIn(dir.file("cat")));
  // The newline is the answer vesk waits for before it goes on to zone 900.
  ASSERT_EQ(1, ::write(input[1], "\n", 1));
  ::close(input[1]);
  const tooltest::ProgramRun run = vesk.wait();
  // The star listed before the replacement stays, and neither the old star of magnitude 20 nor the
  // new one of 40 follows: a listing never mixes two catalogues, and status 1 marks it as
  // incomplete.
  EXPECT_EQ(line825 + " Catalogue changed during the query: vesk.cfg\n",
            readFile(dir.file("listing")));
  EXPECT_EQ(1, run.status);
}

}  // namespace
}  // namespace vesk
