/*
 * Tests the catalogue builder on three levels: how the command line becomes a MkcatOptions, the
 * exact text of the configuration and accelerator files, and whole builds from CSV to zone files
 * on disk. The build tests write small CSV files into a TempDir, run mkcat there and compare the
 * results with bytes assembled by entries, emptyAccelerator and recordBytes. Calls expected to end
 * the run go through runEndOf, whose optional result must pass ASSERT_TRUE before it is
 * dereferenced. namesIn then shows what a build left on disk.
 */
#include "mkcat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "tools_test_support.h"

namespace vesk {
namespace {

using tooltest::readFile;
using tooltest::recordBytes;
using tooltest::runEndOf;
using tooltest::TempDir;
using tooltest::writeFile;

// Wraps a problem in the frame common to the refusals of parseMkcatArguments, so each case below
// lists only the part that differs.
std::string usage(const std::string& problem) {
  return "vesk-mkcat: " + problem + "\nTry 'vesk-mkcat --help'.\n";
}

// The 24 entries of a vesk.cfg, written out independently of the tool.
std::string entries(const std::array<std::int32_t, zoneCount>& disks) {
  std::string text;
  for (int k = 0; k < zoneCount; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, "%d zone%04d.acc\n", disks[static_cast<std::size_t>(k)],
                  75 * k);
    text += line;
  }
  return text;
}

// An accelerator file in which no bin holds a star: each line carries the one-based bin number,
// the same next record number and a count of 0. Every line is 5 + 12 + 12 characters and a line
// end, 30 bytes, which is what lets the tests cut out single bins with multiples of 30.
std::string emptyAccelerator(int next) {
  std::string text;
  for (int k = 1; k <= binCount; ++k) {
    char line[40];
    std::snprintf(line, sizeof line, "%5d%12d%12d\n", k, next, 0);
    text += line;
  }
  return text;
}

// Lists one level only, subdirectories by name and dot files included, so comparing the whole set
// also catches a temporary directory that was not removed.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Covers both ways of giving a value (joined with '=' or as the next argument), "-" as an input,
// and "--", after which "-b.csv" is an input and not an option.
TEST(MkcatArguments, TakesOptionsInputsAndDiskNumbers) {
  const MkcatOptions options =
      parseMkcatArguments({"--output=out", "--prefix=./", "-d", "2", "a.csv", "--disk",
                           "900-1050=5", "--disk=1725=7", "-", "--", "-b.csv"});
  EXPECT_EQ("out", options.outputDir);
  EXPECT_EQ("./", options.prefix);
  EXPECT_EQ((std::vector<std::string>{"a.csv", "-", "-b.csv"}), options.inputs);
  std::array<std::int32_t, zoneCount> disks;
  // The plain "-d 2" sets all zones and the later settings override parts of it. An index is the
  // zone number divided by 75, so 900-1050 covers 12 to 14, both ends included, and 1725 is 23.
  disks.fill(2);
  disks[12] = disks[13] = disks[14] = 5;
  disks[23] = 7;
  EXPECT_EQ(disks, options.diskNumbers);
  EXPECT_FALSE(options.replace);

  const MkcatOptions defaults = parseMkcatArguments({"-o", "out", "a.csv", "--replace", "-v"});
  EXPECT_EQ("zones/", defaults.prefix);
  EXPECT_EQ((std::array<std::int32_t, zoneCount>{}), defaults.diskNumbers);
  EXPECT_TRUE(defaults.replace);
  EXPECT_TRUE(defaults.verbose);
}

TEST(MkcatArguments, RefusesWhatItCannotUseWithStatus2) {
  const std::string longPrefix = std::string(68, 'p') + "/";
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // Starts with the quote that closes the setting, because each case supplies the text up to and
  // including the refused value.
  const std::string badDisk =
      "': give N, ZONE=N or FIRST-LAST=N (zones 0, 75, ..., 1725; N 0 to 99)";
  // Apart from its one flaw, nearly every command line here is complete, so the message can only
  // come from that flaw. In {"a.csv", "-o"} the output directory is missing too, which pins that
  // the option without a value is reported first. The disk cases cover N above 99, a zone that is
  // no multiple of 75, a reversed range, a range running past 1725 and an empty zone.
  const Case cases[] = {
      {{"a.csv"}, "no output directory (-o DIR)"},
      {{"-o", "d"}, "no CSV file to read"},
      {{"a.csv", "-o"}, "option -o needs a value"},
      {{"-x", "-o", "d", "a.csv"}, "unknown option -x"},
      {{"--replace=yes", "-o", "d", "a.csv"}, "option --replace takes no value"},
      {{"-o", "d", "-p", "zones", "a.csv"}, "prefix 'zones' must end with '/'"},
      {{"-o", "d", "-p", longPrefix, "a.csv"},
       "prefix '" + longPrefix + "' has 69 characters; vesk takes at most 68"},
      {{"-o", "d", "-p", "../up/", "a.csv"}, "prefix '../up/' leaves the output directory ('..')"},
      {{"-o", "d", "-p", "a\tb/", "a.csv"}, "prefix 'a\tb/' holds a control character"},
      {{"-o", "d", "-d", "100", "a.csv"}, "bad disk setting '100" + badDisk},
      {{"-o", "d", "-d", "80=1", "a.csv"}, "bad disk setting '80=1" + badDisk},
      {{"-o", "d", "-d", "900-825=1", "a.csv"}, "bad disk setting '900-825=1" + badDisk},
      {{"-o", "d", "-d", "0-1800=1", "a.csv"}, "bad disk setting '0-1800=1" + badDisk},
      {{"-o", "d", "-d", "=1", "a.csv"}, "bad disk setting '=1" + badDisk},
  };
  for (const Case& c : cases) {
    // All cases share the same assertions, so the trace is what tells which one failed.
    SCOPED_TRACE(c.problem);
    const std::optional<RunEnd> end = runEndOf([&] { parseMkcatArguments(c.arguments); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(2, end->status);
    EXPECT_EQ(EndChannel::errorStream, end->channel);
    EXPECT_EQ(usage(c.problem), end->text);
  }
  // A prefix of exactly 68 characters fits.
  EXPECT_EQ(std::string(67, 'p') + "/",
            parseMkcatArguments({"-o", "d", "-p", std::string(67, 'p') + "/", "a"}).prefix);
}

// The arguments lack an output directory, yet the run ends with status 0: help takes precedence
// over the check for completeness.
TEST(MkcatArguments, HelpEndsTheRunWithStatus0) {
  const std::optional<RunEnd> end = runEndOf([] { parseMkcatArguments({"a.csv", "--help"}); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(0, end->status);
  EXPECT_EQ(EndChannel::standardOutput, end->channel);
  EXPECT_EQ(mkcatHelp, end->text);
}

// The prefix stands in single quotes with an inner quote doubled, so it's becomes it''s. Zones
// without a disk number still get their line, with 0.
TEST(ConfigurationText, QuotesThePrefixAndNamesEveryZone) {
  std::array<std::int32_t, zoneCount> disks{};
  disks[0] = 3;
  disks[23] = 12;
  EXPECT_EQ("'it''s here/'\n" + entries(disks), configurationText("it's here/", disks));
}

// A bin's start is 1 plus the stars of all bins before it. With 2 stars in bin 1 and 5 in bin 3,
// bin 2 starts at 3 with none, bin 3 also at 3, and bins 4 to 96 at 1 + 2 + 5 = 8.
TEST(AcceleratorText, EmptyBinsBeginAtTheNextRecord) {
  std::array<std::int64_t, binCount> counts{};
  counts[0] = 2;
  counts[2] = 5;
  counts[95] = 1;
  std::string want =
      "    1           1           2\n"
      "    2           3           0\n"
      "    3           3           5\n";
  for (int k = 4; k <= 95; ++k) {
    char line[40];
    std::snprintf(line, sizeof line, "%5d%12d%12d\n", k, 8, 0);
    want += line;
  }
  want += "   96           8           1\n";
  EXPECT_EQ(want, acceleratorText(counts));
}

// Five rows chosen for their edges: out of right ascension order, two equal at 10 degrees, one
// exactly on the bin edge at 3.75, one without a blue magnitude, and declinations 0 and -1 on
// either side of the border between zones 900 and 825.
const char* const smallCsv =
    "ra_deg,dec_deg,blue_mag,red_mag,source_id\n"
    "10,1,5.5,5.0,a\n"
    "3.75,2,,6.0,b\n"
    "10,3,7.25,7.0,c\n"
    "0,0,8,8,d\n"
    "359.99,-1,9,9,e\n";

// Positions are stored in 1/360000 degree, declination counted from the south pole, and the
// magnitudes as blue tenths x 1000 + red tenths. Row c (10, 3, 7.25, 7.0) gives 10 x 360000 =
// 3600000, 93 x 360000 = 33480000 and 73070, as 72.5 tenths round up to 73. Row b has no blue
// magnitude and gives 60.
TEST(Mkcat, WritesSortedZonesBinsAndConfiguration) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), smallCsv);
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.file("cat");
  options.diskNumbers[12] = 4;
  const MkcatReport report = mkcat(options);

  std::array<std::int32_t, zoneCount> disks{};
  disks[12] = 4;
  EXPECT_EQ("'zones/'\n" + entries(disks), readFile(dir.file("cat/vesk.cfg")));
  // Zone 900: sorted by ra, the two stars at 10 degrees in input order.
  EXPECT_EQ(recordBytes({{0, 32400000, 80080},
                         {1350000, 33120000, 60},
                         {3600000, 32760000, 55050},
                         {3600000, 33480000, 73070}}),
            readFile(dir.file("cat/zones/zone0900.cat")));
  // The 96 bins are 3.75 degrees wide and include their lower edge: 0 falls in bin 1, 3.75 in bin
  // 2, and both stars at 10 degrees in bin 3.
  std::string bins900 =
      "    1           1           1\n"
      "    2           2           1\n"
      "    3           3           2\n";
  EXPECT_EQ(bins900, readFile(dir.file("cat/zones/zone0900.acc")).substr(0, bins900.size()));
  // Bin 4 is empty and points one past the zone's four stars.
  EXPECT_EQ("    4           5           0\n",
            readFile(dir.file("cat/zones/zone0900.acc")).substr(bins900.size(), 30));
  // Zone 825 holds one star, in the last bin.
  EXPECT_EQ(recordBytes({{129596400, 32040000, 90090}}),
            readFile(dir.file("cat/zones/zone0825.cat")));
  // 359.99 / 3.75 is 95.997, so the star belongs to bin 96; the 95 lines before it are those of an
  // empty zone.
  const std::string acc825 = readFile(dir.file("cat/zones/zone0825.acc"));
  EXPECT_EQ(emptyAccelerator(1).substr(0, 95 * 30), acc825.substr(0, 95 * 30));
  EXPECT_EQ("   96           1           1\n", acc825.substr(95 * 30));
  // Every other zone is there, empty.
  EXPECT_EQ("", readFile(dir.file("cat/zones/zone1725.cat")));
  EXPECT_EQ(emptyAccelerator(1), readFile(dir.file("cat/zones/zone1725.acc")));
  // An accelerator and a star file for each of the 24 zones.
  EXPECT_EQ(48u, namesIn(dir.file("cat/zones")).size());
  EXPECT_EQ((std::set<std::string>{"vesk.cfg", "zones"}), namesIn(dir.file("cat")));

  EXPECT_EQ(5, report.counts.stars);
  EXPECT_EQ(5, report.rows);
  EXPECT_EQ(1, report.headers);
  EXPECT_EQ(4, report.zoneStars[12]);
  // The missing blue magnitude is that of row b, whose field is empty.
  EXPECT_EQ("vesk-mkcat: wrote " + dir.file("cat/vesk.cfg") + " and 24 zones in " +
                dir.file("cat/zones/") +
                "\n"
                "  rows read:        5 (and 1 header line)\n"
                "  stars written:    5\n"
                "  blue magnitudes:  1 missing, 0 clamped into 0.1 to 98.9\n"
                "  red magnitudes:   0 missing, 0 clamped into 0.1 to 98.9\n"
                "  right ascensions: 0 at 360 degrees kept as 0\n",
            mkcatSummary(options, report));
}

// The second file mixes in CRLF line ends, a blank line after the header and a last row without a
// line end. Each row has its own magnitudes, so the records show their origin: the two stars at 5
// degrees keep the order of the input files, 11011 before 22022, and the last row, 33033, sorts to
// the front.
TEST(Mkcat, ReadsSeveralInputsInOrderEachWithItsHeader) {
  TempDir dir;
  writeFile(dir.file("one.csv"), "ra,dec,b,r\n5,1,1.1,1.1\n");
  writeFile(dir.file("two.csv"), "ra,dec,b,r\r\n\r\n5,1,2.2,2.2\r\n4,1,3.3,3.3");
  MkcatOptions options;
  options.inputs = {dir.file("one.csv"), dir.file("two.csv")};
  options.outputDir = dir.file("cat");
  options.prefix = "./";
  const MkcatReport report = mkcat(options);
  EXPECT_EQ(2, report.headers);
  EXPECT_EQ(3, report.rows);
  EXPECT_EQ(
      recordBytes(
          {{1440000, 32760000, 33033}, {1800000, 32760000, 11011}, {1800000, 32760000, 22022}}),
      readFile(dir.file("cat/zone0900.cat")));
  EXPECT_EQ("'./'\n" + entries({}), readFile(dir.file("cat/vesk.cfg")));
}

// The configuration names the absolute directory, while the files land in outputDir itself: 48
// zone files and vesk.cfg make 49.
TEST(Mkcat, AnAbsolutePrefixPutsTheZonesBesideVeskCfg) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), smallCsv);
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.file("cat");
  options.prefix = "/media/disk/";
  mkcat(options);
  EXPECT_EQ("'/media/disk/'\n" + entries({}), readFile(dir.file("cat/vesk.cfg")));
  EXPECT_EQ(49u, namesIn(dir.file("cat")).size());
}

TEST(Mkcat, BadRowsAreNamedAndNothingIsLeftBehind) {
  TempDir dir;
  const std::string csv = dir.file("stars.csv");
  writeFile(csv, "ra_deg,dec_deg,blue_mag,red_mag\n1,2,3,4\n1,95,3,4\n\n1,2,3,bright\n");
  MkcatOptions options;
  options.inputs = {csv};
  options.outputDir = dir.file("cat");
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(EndChannel::errorStream, end->channel);
  EXPECT_EQ(csv + ":3: field 2 (dec_deg): '95' lies outside -90 to 90 degrees\n" + csv +
                ":5: field 4 (red_mag): 'bright' is not a number\n"
                "vesk-mkcat: 2 bad rows; no catalogue written\n",
            end->text);
  EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));
}

TEST(Mkcat, ShowsTheFirstTwentyBadRowsAndCountsThemAll) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 25; ++i) text += "x,1,1,1\n";
  writeFile(dir.file("stars.csv"), "1,1,1,1\n" + text);
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.path();  // exists already: only its own files may go
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  const std::string last = dir.file("stars.csv") + ":21: field 1 (ra_deg): 'x' is not a number\n";
  EXPECT_NE(std::string::npos, end->text.find(last));
  // The two closing lines are 38 and 46 characters long, 84 together. Comparing the tail from the
  // twentieth message on proves that no further row is shown; the 84 must follow any change to
  // these texts.
  EXPECT_EQ(last +
                "vesk-mkcat: 5 more bad rows not shown\n"
                "vesk-mkcat: 25 bad rows; no catalogue written\n",
            end->text.substr(end->text.size() - last.size() - 84));
  EXPECT_EQ((std::set<std::string>{"stars.csv"}), namesIn(dir.path()));
}

TEST(Mkcat, AnUnreadableInputEndsTheRun) {
  TempDir dir;
  MkcatOptions options;
  options.inputs = {dir.file("missing.csv")};
  options.outputDir = dir.file("cat");
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ("vesk-mkcat: cannot open " + dir.file("missing.csv") + ": No such file or directory\n",
            end->text);
  EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));
}

// Takes one directory through a first build, two refused ones and a replacement. The refusals must
// leave the existing files as they were, and the replacement must leave files that are not the
// catalogue's.
TEST(Mkcat, AnExistingCatalogueIsReplacedOnlyWhenAsked) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), smallCsv);
  writeFile(dir.file("other.csv"), "20,50,1,1\n");
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.file("cat");
  mkcat(options);
  // A file the tool does not know, to be found again after the replacement.
  writeFile(dir.file("cat/notes.txt"), "mine");
  const std::string before = readFile(dir.file("cat/zones/zone0900.cat"));

  options.inputs = {dir.file("other.csv")};
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ("vesk-mkcat: " + dir.file("cat/vesk.cfg") +
                " already exists; give --replace to replace the catalogue\n",
            end->text);
  EXPECT_EQ(before, readFile(dir.file("cat/zones/zone0900.cat")));

  // A zone file alone is enough to stop a build.
  std::filesystem::remove(dir.file("cat/vesk.cfg"));
  const std::optional<RunEnd> again = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ("vesk-mkcat: " + dir.file("cat/zones/zone0000.acc") +
                " already exists; give --replace to replace the catalogue\n",
            again->text);

  // The configuration file is gone by now, so this also replaces a catalogue of which only the
  // zone files remain.
  options.replace = true;
  mkcat(options);
  // The new input has no star in zone 900, so its old records must give way to an empty file. The
  // star at declination 50 lies 140 degrees from the south pole; 140 / 7.5 cut to 18 gives zone 18
  // x 75 = 1350.
  EXPECT_EQ("", readFile(dir.file("cat/zones/zone0900.cat")));
  EXPECT_EQ(recordBytes({{7200000, 50400000, 10010}}),
            readFile(dir.file("cat/zones/zone1350.cat")));
  EXPECT_EQ((std::set<std::string>{"notes.txt", "vesk.cfg", "zones"}), namesIn(dir.file("cat")));
  EXPECT_EQ(48u, namesIn(dir.file("cat/zones")).size());
}

}  // namespace
}  // namespace vesk
