// Damaged catalogues and input that is not text, through the built program:
// every run must end cleanly with its line or diagnostic and its exit status,
// and keep the lines it listed before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/vesk/e2e_test_support.h"

namespace vesk::e2e {
namespace {

using Bins = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The typical request: one segment (ra 67,308,141 to 67,691,858) of zone 675
// (spd 24,930,000 to 25,290,000); it selects bins 50 and 51, whose boundary
// lies at ra 67,500,000 (187.5 degrees).
const std::vector<std::string> typicalQuery = {"12:30:00", "-20:15", "0.5", "-0"};

// Three stars of the box at -20.25 degrees: B at 187.0 degrees in bin 50, A at
// 187.5 and C at 188.0 in bin 51; the star file holds them in this order.
const Star starB{67320000, 25110000, 100};
const Star starA{67500000, 25110000, 200};
const Star starC{67680000, 25110000, 300};
const std::string lineB1 = "         1   187.00000   -20.25000      10.00   .00\n";
const std::string lineA1 = "         1   187.50000   -20.25000      20.00   .00\n";
const std::string lineA2 = "         2   187.50000   -20.25000      20.00   .00\n";
const std::string lineC2 = "         2   188.00000   -20.25000      30.00   .00\n";
const std::string lineC3 = "         3   188.00000   -20.25000      30.00   .00\n";

// A table whose bins 50 and 51 are given; the bins before them start at
// record 1 and the bins after them at record 4, all empty.
Bins tableWith(std::pair<std::int64_t, std::int64_t> bin50,
               std::pair<std::int64_t, std::int64_t> bin51) {
  Bins bins(96, {4, 0});
  for (int k = 0; k < 49; ++k) bins[static_cast<std::size_t>(k)] = {1, 0};
  bins[49] = bin50;
  bins[50] = bin51;
  return bins;
}

const Bins goodTable = tableWith({1, 1}, {2, 2});

std::string threeStars() {
  return recordBytes(starB) + recordBytes(starA) + recordBytes(starC);
}

const std::string fatalAccess = " Fatal Error Accessing cat/zone0675.cat\n";

TEST(DamagedCatalogue, TablesThatDoNotDescribeTheStarFile) {
  struct Case {
    const char* name;
    std::string accelerator;
    std::string stars;
    std::string wantOutput;
    int wantStatus;
  };
  // A count of 12 digits does not fit in 32 bits.
  std::string hugeCountText = acceleratorText(goodTable);
  hugeCountText.replace(50 * 30 + 17, 12, "999999999999");
  const Case cases[] = {
      {"counts that add up to less than nothing", acceleratorText(tableWith({1, 1}, {2, -2})),
       threeStars(), fatalAccess, 1},
      {"a negative count in a total that is not", acceleratorText(tableWith({1, 3}, {4, -1})),
       threeStars(), lineB1 + lineA2, 0},
      {"a huge count", acceleratorText(tableWith({1, 1}, {2, 2147483647})), threeStars(),
       fatalAccess, 1},
      {"a count beyond 32 bits", hugeCountText, threeStars(), fatalAccess, 1},
      // No move when the first record is 0 or less: the read starts at the
      // first byte of the file, with star B.
      {"a negative first record", acceleratorText(tableWith({-5, 0}, {3, 1})), threeStars(), lineB1,
       0},
      {"first record 0", acceleratorText(tableWith({0, 1}, {3, 0})), threeStars(), lineB1, 0},
      {"a first record just past the end", acceleratorText(tableWith({4, 1}, {5, 0})), threeStars(),
       fatalAccess, 1},
      // Moving past the end is no failure by itself; reading nothing there
      // succeeds.
      {"a first record past the end and nothing to read",
       acceleratorText(tableWith({100, 0}, {100, 0})), threeStars(), "", 0},
      {"a huge first record", acceleratorText(tableWith({2147483647, 1}, {2, 0})), threeStars(),
       fatalAccess, 1},
      {"a zero-length star file", acceleratorText(goodTable), "", fatalAccess, 1},
      {"a zero-length star file and an empty table", acceleratorText(tableWith({1, 0}, {1, 0})), "",
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("vesk.cfg", "'cat/'\n0 zone0675.acc\n");
    dir.write("cat/zone0675.acc", c.accelerator);
    dir.write("cat/zone0675.cat", c.stars);
    const Outcome outcome = runVesk(typicalQuery, "", dir.path());
    EXPECT_EQ(c.wantOutput, outcome.output);
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(c.wantStatus, outcome.status);
  }
}

TEST(DamagedCatalogue, StarFileCutAtEveryLengthKeepsTheLinesBeforeIt) {
  // alpha 0, delta 0, size 1: segments 0 to 1 and 359 to 360 degrees, bands
  // zone 825 (-1 to 0) and zone 900 (0 to 1). Zone 825 is whole; the star file
  // of zone 900 holds two stars of bin 1 and one of bin 96 (36 bytes) and is
  // cut at every length.
  TempDir dir;
  dir.write("cat/zone0825.cat",
            recordBytes({180000, 32220000, 100}) + recordBytes({129420000, 32220000, 200}));
  Bins bins825(96, {2, 0});
  bins825[0] = {1, 1};
  bins825[95] = {2, 1};
  dir.write("cat/zone0825.acc", acceleratorText(bins825));
  const std::string stars900 = recordBytes({90000, 32490000, 300}) +
                               recordBytes({270000, 32490000, 400}) +
                               recordBytes({129330000, 32670000, 500});
  Bins bins900(96, {3, 0});
  bins900[0] = {1, 2};
  bins900[95] = {3, 1};
  dir.write("cat/zone0900.acc", acceleratorText(bins900));
  dir.write("vesk.cfg", "'cat/'\n0 zone0825.acc\n0 zone0900.acc\n");

  const std::string zone825 =
      "         1      .50000     -.50000      10.00   .00\n"
      "         2   359.50000     -.50000      20.00   .00\n";
  const std::string bin1of900 =
      "         3      .25000      .25000      30.00   .00\n"
      "         4      .75000      .25000      40.00   .00\n";
  const std::string bin96of900 = "         5   359.25000      .75000      50.00   .00\n";
  const std::string fatal900 = " Fatal Error Accessing cat/zone0900.cat\n";
  // Bytes past the last record that the table names are never read.
  const std::string tail = "tail";
  for (std::size_t length = 0; length <= stars900.size() + tail.size(); ++length) {
    SCOPED_TRACE(length);
    dir.write("cat/zone0900.cat", (stars900 + tail).substr(0, length));
    const Outcome outcome = runVesk({"0", "0", "1", "-0"}, "", dir.path());
    if (length < 24) {
      EXPECT_EQ(zone825 + fatal900, outcome.output);
      EXPECT_EQ(1, outcome.status);
    } else if (length < 36) {
      EXPECT_EQ(zone825 + bin1of900 + fatal900, outcome.output);
      EXPECT_EQ(1, outcome.status);
    } else {
      EXPECT_EQ(zone825 + bin1of900 + bin96of900, outcome.output);
      EXPECT_EQ(0, outcome.status);
    }
    EXPECT_EQ("", outcome.errors);
  }
}

TEST(DamagedCatalogue, AcceleratorFileCutAtManyLengths) {
  // 96 lines of 29 columns and a line end: 2,880 bytes. A cut inside a line
  // ends a field or the skip early: 'fmt: end of file'. A cut right after
  // column 29 leaves a last line that is read, and the next line's read
  // starts after the end: 'read start: end of file', unless that last line
  // was the 96th, which loads the table.
  TempDir dir;
  dir.write("vesk.cfg", "'cat/'\n0 zone0675.acc\n");
  dir.write("cat/zone0675.cat", threeStars());
  const std::string table = acceleratorText(goodTable);
  ASSERT_EQ(2880u, table.size());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 61; ++n) lengths.push_back(n);       // lines 1 to 3
  for (std::size_t n = 1469; n <= 1531; ++n) lengths.push_back(n);  // lines 49 to 52
  for (std::size_t n = 2819; n <= 2880; ++n) lengths.push_back(n);  // lines 94 to 96
  const std::string unit = "1 named cat/zone0675.acc";
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    dir.write("cat/zone0675.acc", table.substr(0, length));
    const Outcome outcome = runVesk(typicalQuery, "", dir.path());
    if (length >= 2879) {
      EXPECT_EQ(lineB1 + lineA2 + lineC3, outcome.output);
      EXPECT_EQ("", outcome.errors);
      EXPECT_EQ(0, outcome.status);
    } else {
      const bool lineComplete = length % 30 == 29;
      EXPECT_EQ("", outcome.output);
      EXPECT_EQ(diagnostic(lineComplete ? "read start: end of file" : "fmt: end of file", unit,
                           "(5X,2I12)"),
                outcome.errors);
      EXPECT_EQ(1, outcome.status);
    }
  }
}

TEST(DamagedCatalogue, DamagedConfigurationFiles) {
  struct Case {
    const char* name;
    std::string config;
    std::string wantOutput;
    std::string wantErrors;
    int wantStatus;
    std::string directory = "cat/";  // where the catalogue files lie
  };
  const std::string listed = lineB1 + lineA2 + lineC3;
  const std::string entry = "0 zone0675.acc\n";
  const std::string cannotOpenConfig = " Cannot Open or Read file: " + padded80("vesk.cfg") + "\n";
  const std::string cannotOpenEntry =
      " Cannot Open or Read file: " + padded80("zone0675.acc") + "\n";
  const std::string noEntry = diagnostic("list in: end of file", "11 named vesk.cfg", "list io");
  const std::string withNul = std::string("cat") + '\0' + "/";
  const std::string dir68 = std::string(67, 'd') + "/";
  const Case cases[] = {
      // The quoted value runs to the end of the file.
      {"an unterminated quote in the directory", "'cat/\n" + entry, cannotOpenConfig, "", 1},
      {"an unterminated quote in an entry", "'cat/'\n0 'zone0675.acc\n", cannotOpenEntry, "", 1},
      {"no line end after the entry", "'cat/'\n0 zone0675.acc", listed, "", 0},
      // Both values are stored, then the end of the file comes while the rest
      // of the line is skipped.
      {"more text after the entry and no line end", "'cat/'\n0 zone0675.acc extra", cannotOpenEntry,
       "", 1},
      {"the directory alone, without a line end", "'cat/'", "",
       diagnostic("read start: end of file", "11 named vesk.cfg", "list io"), 1},
      {"CR LF line ends", "'cat/'\r\n0 zone0675.acc\r\n", listed, "", 0},
      {"a Ctrl-Z before the entry", "'cat/'\n\x1a" + entry, "", noEntry, 1},
      // Null values: a disk number that stays 0 (no request), and a name that
      // matches nothing.
      {"a null disk number", "'cat/'\n,zone0675.acc\n", listed, "", 0},
      {"a null entry name", "'cat/'\n0 ,,\n", "", noEntry, 1},
      {"a NUL in the directory", "'" + withNul + "'\n" + entry,
       " Cannot Open or Read file: " + padded80(withNul + "zone0675.acc") + "\n", "", 1},
      {"a NUL that makes a name match nothing",
       "'cat/'\n0 zone0675.acc" + std::string(1, '\0') + "\n" + entry, listed, "", 0},
      {"a NUL for a disk number", "'cat/'\n" + std::string(1, '\0') + " zone0675.acc\n",
       cannotOpenEntry, "", 1},
      {"bytes above 127 in the directory", "'c\xc3\xa4t/'\n" + entry, listed, "", 0, "c\xc3\xa4t/"},
      {"a very long line after the entry",
       "'cat/'\n0 zone0675.acc " + std::string(20000, 'x') + "\n", listed, "", 0},
      {"a very long line of blanks before the entry",
       "'cat/'\n" + std::string(20000, ' ') + "\n" + entry, listed, "", 0},
      {"a very long directory", "'" + std::string(5000, 'd') + "'\n" + entry,
       " Catalogue directory in vesk.cfg is longer than 68 characters\n", "", 1},
      // The path of the star file is then exactly 80 characters long.
      {"a directory of 68 characters", "'" + dir68 + "'\n" + entry, listed, "", 0, dir68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("vesk.cfg", c.config);
    dir.write(c.directory + "zone0675.acc", acceleratorText(goodTable));
    dir.write(c.directory + "zone0675.cat", threeStars());
    const Outcome outcome = runVesk(typicalQuery, "", dir.path());
    EXPECT_EQ(c.wantOutput, outcome.output);
    EXPECT_EQ(c.wantErrors, outcome.errors);
    EXPECT_EQ(c.wantStatus, outcome.status);
  }
}

// Star A of the box with the magnitudes 12.3 and 13.1, star C with 15.0 and
// 14.0: a limit of 13 or 15 lists only A, one of 99.99 both.
void writeTwoStars(const TempDir& dir) {
  Catalogue catalogue(dir);
  catalogue.add(675, {{67500000, 25110000, 131123}, {67680000, 25110000, 140150}});
  catalogue.write();
}

const std::string sexagesimalA = "     1 12 30   .000 -20 15   .00 12.30  +.80 F5 13.10 12.60\n";

TEST(DamagedCatalogue, DialogueAnswersThatAreNotText) {
  TempDir dir;
  writeTwoStars(dir);
  std::string input;
  // NUL and a byte above 127 are passed over: 12:30:00.
  input += std::string("1") + '\0' + "2:3\xff" + "0:00\n";
  // Only the first 64 characters count: the nines would join the minutes.
  input += "-20:15" + std::string(58, 'y') + "99999" + std::string(10000, 'y') + "\n";
  input += "0.5" + std::string(20, '\0') + "\n";
  // A NUL is no number: the magnitude prompt comes again; the next answer
  // stands after a long run of blanks.
  input += std::string(1, '\0') + "\n";
  input += std::string(30000, ' ') + "13\n";
  input += "out\xe9.txt\n";
  const Outcome outcome = runVesk({}, input, dir.path());
  EXPECT_EQ(
      " Enter Alpha [hh:mm:ss.ss]: \n"
      " Enter Delta [dd:mm:ss.ss]: \n"
      " Enter  Size [d.d]: \n"
      "  Enter Magnitude limit [mag.mag]: \n"
      "  Enter Magnitude limit [mag.mag]: \n"
      " Enter Output File: \n",
      outcome.output);
  EXPECT_EQ("", outcome.errors);
  EXPECT_EQ(0, outcome.status);
  EXPECT_EQ(sexagesimalA, dir.read("out\xe9.txt"));
}

TEST(DamagedCatalogue, ArgumentsOfSeventyCharacters) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string wantOutput;
    int wantStatus;
  };
  const Case cases[] = {
      // Cut to 64 characters: 2 and 5 with the letters between them give 25.
      {"right ascension",
       {"2" + std::string(62, 'x') + "5" + "999999", "0", "1"},
       " Illegal Input: R= 25.000000  D=   .000000\n",
       1},
      // The letters after column 64 would make the limit unreadable (99.99).
      {"magnitude limit",
       {"12:30:00", "-20:15", "0.5", "13" + std::string(62, ' ') + "xxxxxx"},
       sexagesimalA,
       0},
      {"option word",
       {"12:30:00", "-20:15", "0.5", "14", "-0" + std::string(62, ' ') + "xxxxxx"},
       "         1   187.50000   -20.25000      12.30 13.10\n"
       "         2   188.00000   -20.25000      15.00 14.00\n",
       0},
  };
  TempDir dir;
  writeTwoStars(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& argument : c.arguments) ASSERT_LE(argument.size(), 70u);
    const Outcome outcome = runVesk(c.arguments, "", dir.path());
    EXPECT_EQ(c.wantOutput, outcome.output);
    EXPECT_EQ("", outcome.errors);
    EXPECT_EQ(c.wantStatus, outcome.status);
  }
}

TEST(DamagedCatalogue, ListingFileNamesThatCannotBeOpened) {
  // A directory, then a name under a regular file; then the input ends.
  TempDir dir;
  writeTwoStars(dir);
  dir.write("plain", "a regular file\n");
  const std::string input =
      "12:30:00\n-20:15\n0.5\n99\n" + dir.path() + "\n" + dir.file("plain") + "/list.txt\n";
  const Outcome outcome = runVesk({}, input, dir.path());
  EXPECT_EQ(
      " Enter Alpha [hh:mm:ss.ss]: \n"
      " Enter Delta [dd:mm:ss.ss]: \n"
      " Enter  Size [d.d]: \n"
      "  Enter Magnitude limit [mag.mag]: \n"
      " Enter Output File: \n"
      " Enter Output File: \n"
      " Enter Output File: \n",
      outcome.output);
  EXPECT_EQ("", outcome.errors);
  EXPECT_EQ(0, outcome.status);
  EXPECT_EQ("a regular file\n", dir.read("plain"));
  const std::filesystem::directory_iterator entries(dir.path());
  EXPECT_EQ(3, std::distance(begin(entries), end(entries)));  // vesk.cfg, cat and plain
}

}  // namespace
}  // namespace vesk::e2e
