/*
 * Runs vesk-mkcat's argument reader and its catalogue build in temporary directories and compares
 * exact bytes, file names, notes and messages with values written out by hand. Small CSV texts go
 * in; zone records, accelerator lines and vesk.cfg are read back from disk. A record holds right
 * ascension and declination plus 90 in units of 0.01 arcsecond (360000 to the degree), then the
 * magnitudes packed in tenths, so 10,1,5.5,5 becomes 3600000, 32760000, 55050. Failures come back
 * through runEndOf as a status, a channel and a text. Several tests build repeatedly in one
 * directory, so their steps depend on the order given.
 */
#include "mkcat/mkcat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "tests/tools/tools_test_support.h"

namespace vesk {
namespace {

using tooltest::namesIn;
using tooltest::readFile;
using tooltest::recordBytes;
using tooltest::runEndOf;
using tooltest::TempDir;
using tooltest::writeFile;

// Wraps a problem as the argument reader reports it: program name in front, pointer to --help
// behind. Errors during a build have no such second line, so the tests of mkcat itself spell their
// texts out.
std::string usage(const std::string& problem) {
  return "vesk-mkcat: " + problem + "\nTry 'vesk-mkcat --help'.\n";
}

// The 24 entries of a vesk.cfg, written out independently of the tool.
std::string entries(const std::array<std::int32_t, zoneCount>& disks) {
  // Builds each line from the disk number and the zone's number, which is 75 times its index:
  // index 0 gives zone0000.acc, index 12 zone0900.acc and index 23 zone1725.acc. The line for the
  // prefix is not part of it; callers put that in front.
  std::string text;
  for (int k = 0; k < zoneCount; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, "%d zone%04d.acc\n", disks[static_cast<std::size_t>(k)],
                  75 * k);
    text += line;
  }
  return text;
}

// Gives the accelerator text of a zone whose bins are all empty: each bin names next as the record
// where its stars would begin, with a count of 0. Tests also cut pieces out of it for zones with
// stars in a few bins.
std::string emptyAccelerator(int next) {
  std::string text;
  for (int k = 1; k <= binCount; ++k) {
    char line[40];
    // Fields of 5, 12 and 12 characters and the line end make 30 bytes a line. The tests that cut
    // accelerator files with offsets such as 95 * 30 rely on that fixed length.
    std::snprintf(line, sizeof line, "%5d%12d%12d\n", k, next, 0);
    text += line;
  }
  return text;
}

// Mixes the forms an option can take: --name=value, --name value and the short -d with its value
// apart. Inputs may stand between options and keep their order.
TEST(MkcatArguments, TakesOptionsInputsAndDiskNumbers) {
  const MkcatOptions options =
      parseMkcatArguments({"--output=out", "--prefix=./", "-d", "2", "a.csv", "--disk",
                           "900-1050=5", "--disk=1725=7", "-", "--", "-b.csv"});
  EXPECT_EQ("out", options.outputDir);
  EXPECT_EQ("./", options.prefix);
  // A lone "-" is an input and not an option, and after "--" even a name that begins with a dash
  // is one, which is how "-b.csv" gets in.
  EXPECT_EQ((std::vector<std::string>{"a.csv", "-", "-b.csv"}), options.inputs);
  std::array<std::int32_t, zoneCount> disks;
  // A disk setting without a zone applies to all 24 zones, so the expected array starts filled
  // with 2 and the settings given after it overwrite parts of it.
  disks.fill(2);
  // Zone numbers become indexes by dividing by 75, and a range includes both ends: 900-1050 is
  // 900/75 = 12 up to 1050/75 = 14, and 1725 is index 23.
  disks[12] = disks[13] = disks[14] = 5;
  disks[23] = 7;
  EXPECT_EQ(disks, options.diskNumbers);
  EXPECT_FALSE(options.replace);

  const MkcatOptions defaults = parseMkcatArguments({"-o", "out", "a.csv", "--replace", "-v"});
  EXPECT_EQ("zones/", defaults.prefix);
  // Without a disk setting every zone keeps 0, which stands for no disk request.
  EXPECT_EQ((std::array<std::int32_t, zoneCount>{}), defaults.diskNumbers);
  EXPECT_TRUE(defaults.replace);
  EXPECT_TRUE(defaults.verbose);
}

// Checks first that unset options stay empty, so that the build can tell "not given" from a
// choice, and then that each layout option arrives in the form the build takes.
TEST(MkcatArguments, TakesTheLayoutOfTheInput) {
  // The columns and the delimiter are found in each table unless given.
  const MkcatOptions defaults = parseMkcatArguments({"-o", "out", "a.csv"});
  EXPECT_EQ(std::nullopt, defaults.columns);
  EXPECT_EQ(std::nullopt, defaults.delimiter);
  EXPECT_EQ(std::nullopt, defaults.raUnit);
  EXPECT_EQ(std::vector<std::string>{}, defaults.nullTexts);
  EXPECT_EQ(HeaderLine::detect, defaults.header);
  EXPECT_FALSE(defaults.allowEmpty);
  EXPECT_FALSE(defaults.rejectDuplicates);

  // The column setting is deliberately out of order and mixes names with numbers, and --null is
  // given twice, once in each spelling, to show that its values add up instead of replacing one
  // another.
  const MkcatOptions options = parseMkcatArguments(
      {"-o", "out", "--columns", "red=Vmag,dec=3,ra=RAdeg,blue=7", "--delimiter=semicolon",
       "--header", "yes", "--allow-empty", "--reject-duplicates", "--null", "N/A", "--null=-",
       "--ra-unit", "h", "a.csv"});
  // The array is ordered ra, dec, blue, red whatever order the setting had. A column given by
  // number has an empty name, and one given by name has the number 0, which no real column can
  // have since they count from 1.
  EXPECT_EQ((std::array<CsvColumn, 4>{CsvColumn{0, "RAdeg"}, CsvColumn{3, {}}, CsvColumn{7, {}},
                                      CsvColumn{0, "Vmag"}}),
            options.columns);
  EXPECT_EQ((std::vector<std::string>{"N/A", "-"}), options.nullTexts);
  EXPECT_EQ(RaUnit::hours, options.raUnit);
  EXPECT_EQ(';', options.delimiter);
  EXPECT_EQ(HeaderLine::yes, options.header);
  EXPECT_TRUE(options.allowEmpty);
  EXPECT_TRUE(options.rejectDuplicates);

  struct Delimiter {
    const char* name;
    char delimiter;
  };
  // Each delimiter can be given by name or as the character itself. Whitespace has only its name
  // here and is stored as a blank, the value the reader's dialect uses for it.
  const Delimiter delimiters[] = {{"comma", ','}, {",", ','},   {"semicolon", ';'}, {";", ';'},
                                  {"tab", '\t'},  {"\t", '\t'}, {"whitespace", ' '}};
  for (const Delimiter& d : delimiters) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.delimiter, parseMkcatArguments({"-o", "o", "--delimiter", d.name, "a"}).delimiter);
  }
  EXPECT_EQ(HeaderLine::no, parseMkcatArguments({"-o", "o", "--header=no", "a"}).header);
}

// Each refusal must come with status 2 and its exact text, so rewording a message in the argument
// reader means changing it here too.
TEST(MkcatArguments, RefusesWhatItCannotUseWithStatus2) {
  // 68 letters and the slash make 69 characters, one more than vesk takes. The check after the
  // loop uses 67 letters and the slash, the longest that passes.
  const std::string longPrefix = std::string(68, 'p') + "/";
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // Begins with the closing quote of the setting it is appended to, so that a case reads "bad disk
  // setting '80=1" + badDisk.
  const std::string badDisk =
      "': give N, ZONE=N or FIRST-LAST=N (zones 0, 75, ..., 1725; N 0 to 99)";
  const std::string replaceProblem =
      "--replace needs a prefix that names a zone directory of its own, such as zones/ or "
      "/media/disk/zones/";
  // Apart from the cases about a missing output directory, input or option value, each command
  // line is complete but for the one thing wrong, so no other problem can be reported first. The
  // disk settings fail for different reasons: 100 is above 99, 80 is no multiple of 75, 900-825
  // runs backwards, 1800 lies past the last zone and "=1" names no zone. "/", "./" and "zones/./"
  // give no directory name that a generation number could be added to.
  const Case cases[] = {
      {{"a.csv"}, "no output directory (-o DIR)"},
      {{"-o", "d"}, "no table to read"},
      {{"-o", "d", "--ra-unit", "hours", "a.csv"},
       "--ra-unit: 'hours' is not a unit of right ascension (choose deg or h)"},
      {{"a.csv", "-o"}, "-o needs a value"},
      {{"-x", "-o", "d", "a.csv"}, "unknown option '-x'"},
      {{"--replace=yes", "-o", "d", "a.csv"}, "--replace takes no value"},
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
      {{"-o", "d", "--replace", "-p", "/", "a.csv"}, replaceProblem},
      {{"-o", "d", "--replace", "-p", "./", "a.csv"}, replaceProblem},
      {{"-o", "d", "--replace", "-p", "zones/./", "a.csv"}, replaceProblem},
      {{"-o", "d", "--version=1", "a.csv"}, "--version takes no value"},
      {{"-o", "d", "--columns", "ra=1,dec=2,blue=3", "a.csv"},
       "bad column setting 'ra=1,dec=2,blue=3': it gives no red=COLUMN"},
      {{"-o", "d", "--columns", "ra=1,dec=2,blue=3,red=4,ra=5", "a.csv"},
       "bad column setting 'ra=1,dec=2,blue=3,red=4,ra=5': ra is given twice"},
      {{"-o", "d", "--columns", "ra=1,dec=2,b=3,red=4", "a.csv"},
       "bad column setting 'ra=1,dec=2,b=3,red=4': 'b' is not one of ra, dec, blue and red"},
      {{"-o", "d", "--columns", "ra=1,dec=0,blue=3,red=4", "a.csv"},
       "bad column setting 'ra=1,dec=0,blue=3,red=4': the column of dec is neither a number from 1 "
       "nor a name"},
      {{"-o", "d", "--columns", "ra=1,dec=,blue=3,red=4", "a.csv"},
       "bad column setting 'ra=1,dec=,blue=3,red=4': the column of dec is neither a number from 1 "
       "nor a name"},
      {{"-o", "d", "--columns", "RAdeg,DEdeg,Bmag,Vmag", "a.csv"},
       "bad column setting 'RAdeg,DEdeg,Bmag,Vmag': give ra=COLUMN,dec=COLUMN,blue=COLUMN,"
       "red=COLUMN, each COLUMN a number from 1 or a name of the header line"},
      {{"-o", "d", "--columns", "ra=1,dec=2,blue=V,red=V", "a.csv"},
       "bad column setting 'ra=1,dec=2,blue=V,red=V': blue and red are both column 'V'"},
      {{"-o", "d", "--columns", "ra=2,dec=2,blue=3,red=4", "a.csv"},
       "bad column setting 'ra=2,dec=2,blue=3,red=4': ra and dec are both column 2"},
      {{"-o", "d", "--delimiter", "pipe", "a.csv"},
       "--delimiter: 'pipe' is not a delimiter (choose comma, semicolon, tab or whitespace)"},
      {{"-o", "d", "--header", "maybe", "a.csv"},
       "--header: 'maybe' is not a header setting (choose yes or no)"},
      {{"-o", "d", "--header", "no", "--columns", "ra=RAdeg,dec=2,blue=3,red=4", "a.csv"},
       "--columns names the column 'RAdeg', which takes a header line; --header no says there is "
       "none"},
      {{"-o", "d", "--allow-empty=yes", "a.csv"}, "--allow-empty takes no value"},
  };
  // Goes through the whole table in one test; the trace names the case by its expected message
  // when a check fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // The reader ends the run on a refusal instead of returning, and runEndOf hands that end back
    // as a value. An empty optional means that the arguments were accepted, so has_value is
    // asserted before the end is looked into.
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

// Help and version are answers and not errors: status 0 and standard output, where the refusals
// have status 2 and the error stream.
TEST(MkcatArguments, HelpAndVersionEndTheRunWithStatus0) {
  // There is no output directory on this line, yet the help text comes out. --help therefore has
  // to take effect before the check that the command line is complete.
  const std::optional<RunEnd> end = runEndOf([] { parseMkcatArguments({"a.csv", "--help"}); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(0, end->status);
  EXPECT_EQ(EndChannel::standardOutput, end->channel);
  EXPECT_EQ(mkcatHelp, end->text);
  const std::optional<RunEnd> version = runEndOf([] { parseMkcatArguments({"--version"}); });
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(0, version->status);
  EXPECT_EQ(EndChannel::standardOutput, version->channel);
  // The version is written out here and not taken from mkcatVersion(), so a new version number has
  // to be entered in this line as well.
  EXPECT_EQ("vesk-mkcat 1.3\n", version->text);
}

// The prefix stands in single quotes, and a quote within it is doubled: it's here/ becomes 'it''s
// here/'. Disk numbers in the first and last zones show that both ends of the array land on their
// own lines.
TEST(ConfigurationText, QuotesThePrefixAndNamesEveryZone) {
  std::array<std::int32_t, zoneCount> disks{};
  disks[0] = 3;
  disks[23] = 12;
  EXPECT_EQ("'it''s here/'\n" + entries(disks), configurationText("it's here/", disks));
}

// A bin's start is 1 plus the counts of all bins before it, whether or not the bin has stars. A
// reader can therefore take the start of any bin as the end of the one before.
TEST(AcceleratorText, EmptyBinsBeginAtTheNextRecord) {
  // With counts of 2, 0 and 5, bin 1 begins at record 1, bin 2 at 3, bin 3 also at 3 since bin 2
  // is empty, and bin 4 at 3 + 5 = 8. Bins 4 to 95 add nothing, so bin 96 begins at 8 too.
  std::array<std::int64_t, binCount> counts{};
  counts[0] = 2;
  counts[2] = 5;
  counts[95] = 1;
  std::string want =
      "    1           1           2\n"
      "    2           3           0\n"
      "    3           3           5\n";
  // Bins 4 to 95 are empty and repeat the same start. The loop stops before 96, whose line has a
  // count and is added after it.
  for (int k = 4; k <= 95; ++k) {
    char line[40];
    std::snprintf(line, sizeof line, "%5d%12d%12d\n", k, 8, 0);
    want += line;
  }
  want += "   96           8           1\n";
  EXPECT_EQ(want, acceleratorText(counts));
}

// Four stars of zone 900 and one of zone 825, chosen for edges: right ascension 0, one exactly on
// the border of two bins (3.75), two equal ones (10), one in the last bin, a declination of 0 and
// a missing blue magnitude. The fifth column belongs to no value and is passed over.
const char* const smallCsv =
    "ra_deg,dec_deg,blue_mag,red_mag,source_id\n"
    "10,1,5.5,5.0,a\n"
    "3.75,2,,6.0,b\n"
    "10,3,7.25,7.0,c\n"
    "0,0,8,8,d\n"
    "359.99,-1,9,9,e\n";

// Follows one small table through to all that a build leaves behind: configuration, records, bins,
// file names, counts and summary.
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
  // Only zone index 12 has a disk number, so one entry reads "4 zone0900.acc" and the other 23
  // begin with 0.
  EXPECT_EQ("'zones/'\n" + entries(disks), readFile(dir.file("cat/vesk.cfg")));
  // Zone 900: sorted by ra, the two stars at 10 degrees in input order.
  EXPECT_EQ(recordBytes({{0, 32400000, 80080},
                         {1350000, 33120000, 60},
                         {3600000, 32760000, 55050},
                         {3600000, 33480000, 73070}}),
            readFile(dir.file("cat/zones/zone0900.cat")));
  // The 96 bins share 360 degrees, 3.75 degrees each. The star at 0 falls in bin 1, the one at
  // exactly 3.75 in bin 2, since a border belongs to the bin above it, and the two at 10 in bin 3,
  // which runs from 7.5 to 11.25.
  std::string bins900 =
      "    1           1           1\n"
      "    2           2           1\n"
      "    3           3           2\n";
  // Compares the first three lines, then the fourth by itself: four stars lie before bin 4, so it
  // begins at record 5, one past the last record of the zone.
  EXPECT_EQ(bins900, readFile(dir.file("cat/zones/zone0900.acc")).substr(0, bins900.size()));
  EXPECT_EQ("    4           5           0\n",
            readFile(dir.file("cat/zones/zone0900.acc")).substr(bins900.size(), 30));
  // Zone 825 holds one star, in the last bin.
  EXPECT_EQ(recordBytes({{129596400, 32040000, 90090}}),
            readFile(dir.file("cat/zones/zone0825.cat")));
  // A declination of -1 is 89 degrees from the south pole, and zones are 7.5 degrees high, which
  // gives index 11 and the name 825. The first 95 bins are empty and point at record 1, and bin 96
  // holds the star.
  const std::string acc825 = readFile(dir.file("cat/zones/zone0825.acc"));
  EXPECT_EQ(emptyAccelerator(1).substr(0, 95 * 30), acc825.substr(0, 95 * 30));
  EXPECT_EQ("   96           1           1\n", acc825.substr(95 * 30));
  // Every other zone is there, empty.
  EXPECT_EQ("", readFile(dir.file("cat/zones/zone1725.cat")));
  EXPECT_EQ(emptyAccelerator(1), readFile(dir.file("cat/zones/zone1725.acc")));
  // 48 zone files and their manifest.
  EXPECT_EQ(49u, namesIn(dir.file("cat/zones")).size());
  EXPECT_EQ((std::set<std::string>{"vesk.cfg", "zones"}), namesIn(dir.file("cat")));

  // The header line is counted apart from the rows, so 5 rows read and 5 stars written agree, with
  // 1 header.
  EXPECT_EQ(5, report.counts.stars);
  EXPECT_EQ(5, report.rows);
  EXPECT_EQ(1, report.headers);
  EXPECT_EQ(4, report.zoneStars[12]);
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

// What one input gives: the records of zone 900 (declinations from 0 to
// 7.5 degrees), the rows and header lines counted, and the notes.
struct InputCase {
  const char* what;
  std::string csv;
  // '\0' leaves the option unset, so that mkcat has to find the delimiter from the first line.
  char delimiter;
  HeaderLine header;
  std::vector<StarRecord> zone900;
  std::int64_t rows;
  std::int64_t headers;
  std::vector<std::string> notes;  // "FILE" stands for the input's path
  // Empty unless a case sets it. Cases whose header line has no names that mkcat knows need
  // numbered columns, or the header could not be matched to the four values.
  std::optional<std::array<CsvColumn, 4>> columns = {};
};

// Gives nearly the same two stars in many layouts, so that the expected records stay the same and
// a difference points at the reading. The notes are compared whole, which also proves that a
// layout needing no word gets none.
TEST(Mkcat, ReadsEachLayoutOfInput) {
  const StarRecord a{3600000, 32760000, 55050};  // 10, 1, 5.5, 5
  const StarRecord b{3960000, 32760000, 60};     // 11, 1, missing, 6
  // The parts of two notes after the file name and line number, shared by the cases whose header
  // line is ra, dec, B, R.
  const std::string taken =
      ": taken as the header line, since field 1, 'ra', is not a number (--header no reads it as "
      "a star)";
  const std::string found =
      ": the stars' columns: ra field 1 (ra), dec field 2 (dec), blue field 3 (B), red field 4 "
      "(R), by their names";
  // Columns 1 to 4 asked for by number. With these the names of a header line are not used, so the
  // note about columns found by name does not appear.
  const std::array<CsvColumn, 4> numbered{CsvColumn{1, {}}, CsvColumn{2, {}}, CsvColumn{3, {}},
                                          CsvColumn{4, {}}};
  const InputCase cases[] = {
      {"a header line",
       "ra,dec,B,R\n10,1,5.5,5\n",
       ',',
       HeaderLine::detect,
       {a},
       1,
       1,
       {"FILE:1" + taken, "FILE:1" + found}},
      {"no header line", "10,1,5.5,5\n11,1,,6\n", ',', HeaderLine::detect, {a, b}, 2, 0, {}},
      {"a byte-order mark and comments",
       "\xEF\xBB\xBF# from the survey\n\n  # columns:\nra,dec,B,R\n# faint ones\n10,1,5.5,5\n#\n",
       ',',
       HeaderLine::detect,
       {a},
       1,
       1,
       {"FILE:4" + taken, "FILE:4" + found}},
      {"semicolons", "10;1;5.5;5\n11 ; 1;\"\";6\n", ';', HeaderLine::detect, {a, b}, 2, 0, {}},
      {"tabs",
       "ra\tdec\tB\tR\n10\t1\t5.5\t5\n11\t1\t\t6\n",
       '\t',
       HeaderLine::detect,
       {a, b},
       2,
       1,
       {"FILE:1" + taken, "FILE:1" + found}},
      {"blanks", "  10   1 5.5\t5  \n11 1 nan 6\n", ' ', HeaderLine::detect, {a, b}, 2, 0, {}},
      {"missing magnitudes",
       "11,1,NaN,6\n12,1,nan,6\n13,1,\"\",6\n",
       ',',
       HeaderLine::detect,
       {b, {4320000, 32760000, 60}, {4680000, 32760000, 60}},
       3,
       0,
       {}},
      // A field of the first line that is no number makes it a header.
      {"a header line that begins like a number",
       "1st,2nd,3rd,4th\n10,1,5.5,5\n",
       ',',
       HeaderLine::detect,
       {a},
       1,
       1,
       {"FILE:1: taken as the header line, since field 1, '1st', is not a number (--header no "
        "reads it as a star)"},
       numbered},
      {"a magnitude named in the header line",
       "10,1,5.5,V\n10,1,5.5,5\n",
       ',',
       HeaderLine::detect,
       {a},
       1,
       1,
       {"FILE:1: taken as the header line, since field 4, 'V', is not a number (--header no "
        "reads it as a star)"},
       numbered},
      {"a header line said so",
       "11,1,,6\n10,1,5.5,5\n",
       ',',
       HeaderLine::yes,
       {a},
       1,
       1,
       {},
       numbered},
      // The delimiter found from the first line; mkcat's own names found.
      {"semicolons found",
       "ra_deg;dec_deg;blue_mag;red_mag\n10;1;5.5;5\n",
       '\0',
       HeaderLine::detect,
       {a},
       1,
       1,
       // The names vesk-mkcat gives the fields need no word.
       {"FILE:1: taken as the header line, since field 1, 'ra_deg', is not a number (--header no "
        "reads it as a star)"}},
      // The trap of an archive's export: by position, the ids would be the
      // right ascensions; by name, each value is its own.
      {"an archive's export",
       "id,ra,dec,Rmag,Bmag\n7,10,1,5,5.5\n8,11,1,6,null\n",
       '\0',
       HeaderLine::detect,
       {a, b},
       2,
       1,
       {"FILE:1: taken as the header line, since field 1, 'id', is not a number (--header no "
        "reads it as a star)",
        "FILE:1: the stars' columns: ra field 2 (ra), dec field 3 (dec), blue field 5 (Bmag), red "
        "field 4 (Rmag), by their names"}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case; in a shared one, the catalogue of the case before would stop
    // the build, as replace is not set.
    TempDir dir;
    writeFile(dir.file("in.csv"), c.csv);
    MkcatOptions options;
    options.inputs = {dir.file("in.csv")};
    options.outputDir = dir.file("cat");
    if (c.delimiter != '\0') options.delimiter = c.delimiter;
    options.header = c.header;
    options.columns = c.columns;
    std::vector<std::string> notes;
    const MkcatReport report =
        mkcat(options, [&notes](const std::string& line) { notes.push_back(line); });
    EXPECT_EQ(recordBytes(c.zone900), readFile(dir.file("cat/zones/zone0900.cat")));
    EXPECT_EQ(c.rows, report.rows);
    EXPECT_EQ(c.headers, report.headers);
    std::vector<std::string> want;
    // Takes off the four characters of "FILE" and puts the real path in their place, since the
    // temporary directory is not known when the table is written.
    for (const std::string& note : c.notes) want.push_back(dir.file("in.csv") + note.substr(4));
    EXPECT_EQ(want, notes);
  }
}

// Two tables with different column orders and different letter case are read with one set of
// names, so the names have to be looked up anew in each header line.
TEST(Mkcat, FindsTheColumnsNamedInEachHeaderLine) {
  TempDir dir;
  writeFile(dir.file("one.csv"), "HIP,Vmag,RAdeg,DEdeg,Bmag\n1,5.0,10,1,5.5\n");
  writeFile(dir.file("two.csv"), "radeg,dedeg,vmag,BMAG\n11,1,6,\n11,1,x,\n");
  MkcatOptions options;
  options.inputs = {dir.file("one.csv"), dir.file("two.csv")};
  options.outputDir = dir.file("cat");
  options.columns = {CsvColumn{0, "RAdeg"}, CsvColumn{0, "DEdeg"}, CsvColumn{0, "Bmag"},
                     CsvColumn{0, "Vmag"}};
  std::vector<std::string> notes;
  // The second table has a bad row, so this run fails and leaves no catalogue. That is why the
  // later build in the same directory works without replace.
  const std::optional<RunEnd> end = runEndOf(
      [&] { mkcat(options, [&notes](const std::string& line) { notes.push_back(line); }); });
  ASSERT_TRUE(end.has_value());
  // The names of the header line name the fields, in another case too.
  EXPECT_EQ(dir.file("two.csv") + ":3: field 3 (vmag): 'x' is not a number\n" +
                "vesk-mkcat: 1 bad row; no catalogue written\n",
            end->text);
  // Columns asked for by name need no note about where they were found, nor does the header line,
  // which follows from the names.
  EXPECT_EQ(std::vector<std::string>{}, notes);

  // The same table without its bad row. Its blue magnitude is empty, so the packed value of 11,1
  // is 0 for blue and 60 for red.
  writeFile(dir.file("two.csv"), "radeg,dedeg,vmag,BMAG\n11,1,6,\n");
  const MkcatReport report = mkcat(options);
  EXPECT_EQ(2, report.headers);
  EXPECT_EQ(recordBytes({{3600000, 32760000, 55050}, {3960000, 32760000, 60}}),
            readFile(dir.file("cat/zones/zone0900.cat")));
}

TEST(Mkcat, AHeaderLineWithoutAColumnAskedForEndsTheRun) {
  struct Case {
    const char* header;
    std::array<CsvColumn, 4> columns;
    std::string problem;
  };
  // Letter case is ignored only where that leaves one candidate: "Ra" fits both 'ra' and 'RA' and
  // is refused, while "v" finds 'V'. In the third case that puts blue on field 3, which red
  // already has by number, a clash that shows only once the header is read. In the last case the
  // open quote swallows the rest of the input, so there is no header line to search.
  const Case cases[] = {
      {"RA,Dec,B,V",
       {CsvColumn{0, "RAdeg"}, CsvColumn{2, {}}, CsvColumn{3, {}}, CsvColumn{4, {}}},
       "the header line has no column 'RAdeg' for ra (its columns: 'RA', 'Dec', 'B', 'V')"},
      // Two columns that differ in case alone: neither is the one.
      {"ra,RA,dec,b,r",
       {CsvColumn{0, "Ra"}, CsvColumn{0, "dec"}, CsvColumn{4, {}}, CsvColumn{5, {}}},
       "the header line has no column 'Ra' for ra (its columns: 'ra', 'RA', 'dec', 'b', 'r')"},
      {"ra,dec,V",
       {CsvColumn{0, "ra"}, CsvColumn{0, "dec"}, CsvColumn{0, "v"}, CsvColumn{3, {}}},
       "blue and red are both field 3 ('V') of the header line"},
      {"\"ra,dec",
       {CsvColumn{0, "ra"}, CsvColumn{0, "dec"}, CsvColumn{0, "v"}, CsvColumn{3, {}}},
       "a quoted field has no closing quote (it runs to the end of the input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    TempDir dir;
    writeFile(dir.file("in.csv"), std::string(c.header) + "\n1,2,3,4\n");
    MkcatOptions options;
    options.inputs = {dir.file("in.csv")};
    options.outputDir = dir.file("cat");
    options.columns = c.columns;
    const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(1, end->status);
    EXPECT_EQ("vesk-mkcat: " + dir.file("in.csv") + ":1: " + c.problem + "\n", end->text);
    // The output directory did not exist before the run, so a failed run has to take it away
    // again.
    EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));
  }
}

// The first row lacks both magnitudes and is fine; the other three lack a position and are bad.
// Without a header line, messages use mkcat's own field names, such as dec_deg. Blanks around a
// value are not shown: ' NaN ' is reported as 'NaN'.
TEST(Mkcat, APositionMustBeThereAndAMagnitudeMayBeMissing) {
  TempDir dir;
  writeFile(dir.file("in.csv"), "10,1,,\n10,nan,5,5\n\"\",1,5,5\n10, NaN ,5,5\n");
  MkcatOptions options;
  options.inputs = {dir.file("in.csv")};
  options.outputDir = dir.file("cat");
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  const std::string in = dir.file("in.csv");
  EXPECT_EQ(in +
                ":2: field 2 (dec_deg): 'nan' is not a number (only a magnitude may be missing)\n" +
                in + ":3: field 1 (ra_deg) is empty (only a magnitude may be missing)\n" + in +
                ":4: field 2 (dec_deg): 'NaN' is not a number (only a magnitude may be missing)\n" +
                "vesk-mkcat: 3 bad rows; no catalogue written\n",
            end->text);
}

// A comment, a header line and a blank line hold no row, so nothing is wrong with any line and the
// failure is about the input as a whole.
TEST(Mkcat, NoStarAtAllIsAFailureUnlessAllowed) {
  TempDir dir;
  writeFile(dir.file("in.csv"), "# nothing yet\nra,dec,blue,red\n\n");
  MkcatOptions options;
  options.inputs = {dir.file("in.csv")};
  options.outputDir = dir.file("cat");
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(
      "vesk-mkcat: no star in the input; no catalogue written (--allow-empty writes one without "
      "stars)\n",
      end->text);
  EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));

  // The same input with allowEmpty gives a full catalogue: the 48 zone files, empty ones included,
  // and the manifest. The failed run before left nothing, so replace is not needed.
  options.allowEmpty = true;
  const MkcatReport report = mkcat(options);
  EXPECT_EQ(0, report.counts.stars);
  EXPECT_EQ(1, report.headers);
  EXPECT_EQ(emptyAccelerator(1), readFile(dir.file("cat/zones/zone0900.acc")));
  EXPECT_EQ(49u, namesIn(dir.file("cat/zones")).size());
}

TEST(Mkcat, ListsTheFirstTenRowsWithAMagnitudeClamped) {
  TempDir dir;
  std::string csv = "10,1,-1.46,5\n";
  for (int i = 0; i < 11; ++i) csv += "10,1,5,99." + std::to_string(i) + "\n";
  csv += "10,1,5,98.9\n";
  writeFile(dir.file("in.csv"), csv);
  MkcatOptions options;
  options.inputs = {dir.file("in.csv")};
  options.outputDir = dir.file("cat");
  std::vector<std::string> notes;
  const MkcatReport report =
      mkcat(options, [&notes](const std::string& line) { notes.push_back(line); });
  EXPECT_EQ(12, report.clampedRows);
  const std::string in = dir.file("in.csv");
  std::vector<std::string> want{in + ":1: field 3 (blue_mag): '-1.46' held at 0.1"};
  for (int i = 0; i < 9; ++i) {
    want.push_back(in + ":" + std::to_string(i + 2) + ": field 4 (red_mag): '99." +
                   std::to_string(i) + "' held at 98.9");
  }
  want.push_back("vesk-mkcat: 2 more rows with a magnitude clamped (12 in all)");
  // Every star at one position: eleven of them after the first.
  want.push_back("vesk-mkcat: 13 stars at ra 10.0000000, dec 1.0000000");
  want.push_back(
      "vesk-mkcat: 12 stars have the position of a star read before them (ra and dec to 0.01 "
      "arcsecond); kept (--reject-duplicates drops them)");
  EXPECT_EQ(want, notes);
}

// Positions are compared as they are stored, in steps of 0.01 arcsecond, and not as the text of
// the input. The same table is built twice, first keeping the duplicates and then dropping them.
TEST(Mkcat, CountsStarsAtOnePositionAndDropsThemWhenAsked) {
  TempDir dir;
  // At 0.01 arcsecond apart, or one at 360 degrees: different ones and the same.
  writeFile(dir.file("in.csv"),
            "10,1,1,1\n"
            "10,1.0000028,2,2\n"
            "10,1,3,3\n"
            "0,-1.5,4,4\n"
            "10.0000028,1,5,5\n"
            "360,-1.5,6,6\n"
            "10,1,7,7\n"
            "20,-89.9999986,8,8\n"
            "20,-90,9,9\n");
  MkcatOptions options;
  options.inputs = {dir.file("in.csv")};
  options.outputDir = dir.file("cat");
  std::vector<std::string> notes;
  const auto note = [&notes](const std::string& line) { notes.push_back(line); };
  const MkcatReport kept = mkcat(options, note);
  // Three stars at 10,1 give two duplicates. The stars at 0 and 360 degrees with declination -1.5
  // give one more, since 360 is stored as 0.
  EXPECT_EQ(3, kept.duplicates);
  EXPECT_EQ(9, kept.counts.stars);
  // Shared positions are listed by zone and not in reading order: declination -1.5 lies in zone
  // 825 and comes before the one in zone 900, although its stars were read later.
  EXPECT_EQ((std::vector<std::string>{
                "vesk-mkcat: 2 stars at ra 0.0000000, dec -1.5000000",
                "vesk-mkcat: 3 stars at ra 10.0000000, dec 1.0000000",
                "vesk-mkcat: 3 stars have the position of a star read before them (ra and dec to "
                "0.01 arcsecond); kept (--reject-duplicates drops them)"}),
            notes);
  // 1.0000028 degrees is 360001.008 steps and is stored as one step more than 1 degree. Its record
  // stands between two stars of the same position, because equal right ascensions keep their input
  // order and are not sorted by declination. Comparing a star with the record just before it would
  // therefore miss duplicates.
  EXPECT_EQ(recordBytes({{3600000, 32760000, 10010},
                         {3600000, 32760001, 20020},
                         {3600000, 32760000, 30030},
                         {3600000, 32760000, 70070},
                         {3600001, 32760000, 50050}}),
            readFile(dir.file("cat/zones/zone0900.cat")));

  notes.clear();
  options.rejectDuplicates = true;
  // The first build left a catalogue in the same output directory, so the second needs replace,
  // and its files are found under zones.2.
  options.replace = true;
  const MkcatReport dropped = mkcat(options, note);
  EXPECT_EQ(3, dropped.duplicates);
  EXPECT_EQ(6, dropped.counts.stars);
  EXPECT_EQ(
      "vesk-mkcat: 3 stars have the position of a star read before them (ra and dec to 0.01 "
      "arcsecond); dropped, the first at each position kept",
      notes.back());
  // The first of each kept, in the order read.
  EXPECT_EQ(
      recordBytes(
          {{3600000, 32760000, 10010}, {3600000, 32760001, 20020}, {3600001, 32760000, 50050}}),
      readFile(dir.file("cat/zones.2/zone0900.cat")));
  EXPECT_EQ(recordBytes({{0, 31860000, 40040}}), readFile(dir.file("cat/zones.2/zone0825.cat")));
  // 0.01 arcsecond from the south pole is not the pole.
  EXPECT_EQ(recordBytes({{7200000, 1, 80080}, {7200000, 0, 90090}}),
            readFile(dir.file("cat/zones.2/zone0000.cat")));
  // Two stars in zone 0, one in zone 825 (index 11) and three in zone 900 (index 12): the counts
  // by zone are of stars written, after the duplicates are gone.
  EXPECT_EQ(6, dropped.zoneStars[0] + dropped.zoneStars[11] + dropped.zoneStars[12]);
  const std::string summary = mkcatSummary(options, dropped);
  EXPECT_NE(std::string::npos,
            summary.find("  stars written:    6\n"
                         "  blue magnitudes:  0 missing, 0 clamped into 0.1 to 98.9\n"));
  // The summary closes with a line for the duplicates, which also says what became of them.
  EXPECT_TRUE(
      summary.ends_with("  duplicates:       3 at the position of a star before them, dropped\n"));
}

// The second table has CR LF line ends, a blank line after its header and no line end after its
// last row. Its star at 4 degrees sorts before the first table's, while the two at 5 degrees keep
// the order of the inputs.
TEST(Mkcat, ReadsSeveralInputsInOrderEachWithItsHeader) {
  TempDir dir;
  writeFile(dir.file("one.csv"), "ra,dec,blue,red\n5,1,1.1,1.1\n");
  writeFile(dir.file("two.csv"), "ra,dec,blue,red\r\n\r\n5,1,2.2,2.2\r\n4,1,3.3,3.3");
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
  // With "./" the zone files lie in the output directory itself, next to vesk.cfg, and the
  // configuration names the prefix as it was given.
  EXPECT_EQ("'./'\n" + entries({}), readFile(dir.file("cat/vesk.cfg")));
}

TEST(Mkcat, AnAbsolutePrefixPutsTheZonesWhereVeskCfgSays) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), smallCsv);
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.file("cat");
  options.prefix = dir.file("disk/zones/");
  // The test means something only if the prefix is absolute, which depends on the path of the
  // temporary directory.
  ASSERT_EQ('/', options.prefix.front());
  const MkcatReport report = mkcat(options);
  EXPECT_EQ("'" + options.prefix + "'\n" + entries({}), readFile(dir.file("cat/vesk.cfg")));
  // The output directory gets nothing but vesk.cfg, and the zones go under "disk", which did not
  // exist and is made on the way.
  EXPECT_EQ((std::set<std::string>{"vesk.cfg"}), namesIn(dir.file("cat")));
  EXPECT_EQ((std::set<std::string>{"zones"}), namesIn(dir.file("disk")));
  EXPECT_EQ(49u, namesIn(dir.file("disk/zones")).size());
  EXPECT_EQ(recordBytes({{129596400, 32040000, 90090}}),
            readFile(dir.file("disk/zones/zone0825.cat")));
  EXPECT_EQ("vesk-mkcat: wrote " + dir.file("cat/vesk.cfg") + " and 24 zones in " +
                dir.file("disk/zones/") + "\n",
            mkcatSummary(options, report).substr(0, mkcatSummary(options, report).find('\n') + 1));

  // The absolute name of the output directory itself puts them beside vesk.cfg.
  options.outputDir = dir.file("beside");
  options.prefix = dir.file("beside/");
  mkcat(options);
  // 48 zone files, the manifest and vesk.cfg together in one directory.
  EXPECT_EQ(50u, namesIn(dir.file("beside")).size());
}

// The number goes before the last slash of an absolute prefix just as of a relative one, so the
// new directory lies beside the old one, outside the output directory.
TEST(Mkcat, AReplacedCatalogueOfAnAbsolutePrefixGetsTheNextGeneration) {
  TempDir dir;
  writeFile(dir.file("one.csv"), smallCsv);
  writeFile(dir.file("two.csv"), "20,50,1,1\n");
  MkcatOptions options;
  options.outputDir = dir.file("cat");
  options.prefix = dir.file("disk/zones/");
  options.replace = true;
  options.inputs = {dir.file("one.csv")};
  // replace is already set for the first build. With nothing to replace it takes the first
  // generation, so only the second build gets zones.2.
  mkcat(options);
  options.inputs = {dir.file("two.csv")};
  const MkcatReport report = mkcat(options);
  EXPECT_EQ(dir.file("disk/zones.2/"), report.prefix);
  EXPECT_EQ(dir.file("disk/zones/"), report.replaced);
  EXPECT_EQ("", report.warnings);
  EXPECT_EQ("'" + dir.file("disk/zones.2/") + "'\n" + entries({}),
            readFile(dir.file("cat/vesk.cfg")));
  EXPECT_EQ((std::set<std::string>{"zones.2"}), namesIn(dir.file("disk")));
  // The star at 20,50 lies 140 degrees from the south pole; 140 / 7.5 is 18.67, so its zone has
  // index 18 and the number 18 * 75 = 1350.
  EXPECT_EQ(recordBytes({{7200000, 50400000, 10010}}),
            readFile(dir.file("disk/zones.2/zone1350.cat")));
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
  // The good first line keeps the header from being detected. Were "x,1,1,1" the first line, it
  // would be taken as the header and not as a bad row.
  writeFile(dir.file("stars.csv"), "1,1,1,1\n" + text);
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.path();  // exists already: only its own files may go
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  const std::string last = dir.file("stars.csv") + ":21: field 1 (ra_deg): 'x' is not a number\n";
  EXPECT_NE(std::string::npos, end->text.find(last));
  // Compares the end of the message: 84 is the length of the two closing lines, 38 and 46
  // characters with their line ends. A change in their wording has to change this number too.
  EXPECT_EQ(last +
                "vesk-mkcat: 5 more bad rows not shown\n"
                "vesk-mkcat: 25 bad rows; no catalogue written\n",
            end->text.substr(end->text.size() - last.size() - 84));
  EXPECT_EQ((std::set<std::string>{"stars.csv"}), namesIn(dir.path()));
}

// The system's reason for the failure is part of the message, and the output directory is not left
// behind.
TEST(Mkcat, AnUnreadableInputEndsTheRun) {
  TempDir dir;
  MkcatOptions options;
  options.inputs = {dir.file("missing.csv")};
  options.outputDir = dir.file("cat");
  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ(
      "vesk-mkcat: " + dir.file("missing.csv") + ": cannot be opened (No such file or directory)\n",
      end->text);
  EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));
}

// Goes through three refusals in one directory, taking away more of the catalogue each time: first
// vesk.cfg is there, then just the zone directory's files, and at last the manifest alone.
TEST(Mkcat, AnExistingCatalogueStopsABuildWithoutReplace) {
  TempDir dir;
  writeFile(dir.file("stars.csv"), smallCsv);
  MkcatOptions options;
  options.inputs = {dir.file("stars.csv")};
  options.outputDir = dir.file("cat");
  mkcat(options);
  const std::string before = readFile(dir.file("cat/zones/zone0900.cat"));

  const std::optional<RunEnd> end = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ("vesk-mkcat: " + dir.file("cat/vesk.cfg") +
                " already exists; give --replace to replace the catalogue\n",
            end->text);
  EXPECT_EQ(before, readFile(dir.file("cat/zones/zone0900.cat")));

  // A zone file alone is enough to stop a build, and so is anything else in
  // the zone directory.
  std::filesystem::remove(dir.file("cat/vesk.cfg"));
  // Without vesk.cfg the zone files no longer belong to a current catalogue, but they still stop
  // the build, and the message names the first one found, zone0000.acc.
  const std::optional<RunEnd> again = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ("vesk-mkcat: " + dir.file("cat/zones/zone0000.acc") +
                " already exists; give --replace to replace the catalogue\n",
            again->text);
  // Leaves the manifest, which is no zone file. The directory is then just one that is not empty,
  // and the message suggests another prefix as well as --replace.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("cat/zones"))) {
    if (entry.path().filename() != "SHA256SUMS") std::filesystem::remove(entry.path());
  }
  const std::optional<RunEnd> other = runEndOf([&] { mkcat(options); });
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ("vesk-mkcat: " + dir.file("cat/zones/") +
                " already exists and is not empty; give another prefix, or --replace to build "
                "the catalogue beside it\n",
            other->text);
  EXPECT_EQ((std::set<std::string>{"zones"}), namesIn(dir.file("cat")));
}

// generationOf undoes generationPrefix and accepts nothing that generationPrefix would not write.
// "zones.1/" is thus no generation, since the first has no number, nor are "zones.02/" with its
// leading zero or "zones.2" without the slash.
TEST(Mkcat, GenerationsOfAPrefix) {
  EXPECT_EQ("zones/", generationPrefix("zones/", 1));
  EXPECT_EQ("zones.2/", generationPrefix("zones/", 2));
  EXPECT_EQ("a/b.13/", generationPrefix("a/b/", 13));
  struct Case {
    const char* other;
    std::int64_t generation;
  };
  const Case cases[] = {
      {"zones/", 1},   {"zones.2/", 2}, {"zones.10/", 10}, {"zones.1/", 0},   {"zones.02/", 0},
      {"zones.0/", 0}, {"zones.2", 0},  {"zones.x/", 0},   {"zones./", 0},    {"zones2/", 0},
      {"other/", 0},   {"", 0},         {"zones.-3/", 0},  {"zones.2/x/", 0}, {"/zones.2/", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(c.generation, generationOf("zones/", c.other));
  }
}

// Builds several catalogues, one after another, in the same output directory. gtest makes a new
// fixture for each test, so the directory and options are shared between the builds of one test
// but not between tests.
class MkcatReplace : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.file("one.csv"), smallCsv);
    writeFile(dir.file("two.csv"), "20,50,1,1\n");
    options.outputDir = dir.file("cat");
  }

  // Sets the input and replace anew each time; other options, such as a prefix changed by the
  // test, stay as they are for the builds that follow.
  MkcatReport build(const char* csv, bool replace = true) {
    options.inputs = {dir.file(csv)};
    options.replace = replace;
    return mkcat(options);
  }

  // What vesk.cfg names.
  std::string current() {
    const std::string config = readFile(dir.file("cat/vesk.cfg"));
    // Cuts out what stands between the first two single quotes: for 'zones/' the second is at 7,
    // which leaves 6 characters from 1. A doubled quote would end it early, so prefixes in these
    // tests must not hold one.
    return config.substr(1, config.find('\'', 1) - 1);
  }

  TempDir dir;
  MkcatOptions options;
};

// Runs five builds in a row. Each relies on the vesk.cfg and the directories left by the one
// before, so the steps cannot be reordered.
TEST_F(MkcatReplace, EachCatalogueGetsTheNextGenerationAndTheOldOneGoes) {
  // With no catalogue yet, the prefix as asked for.
  EXPECT_EQ("", build("one.csv").replaced);
  EXPECT_EQ("zones/", current());
  // A file that is not the catalogue's, placed in the output directory to show that replacing
  // leaves it alone.
  writeFile(dir.file("cat/notes.txt"), "mine");

  const MkcatReport second = build("two.csv");
  EXPECT_EQ("zones.2/", current());
  EXPECT_EQ("zones.2/", second.prefix);
  EXPECT_EQ(dir.file("cat/zones/"), second.replaced);
  EXPECT_EQ("", second.warnings);
  EXPECT_EQ("'zones.2/'\n" + entries({}), readFile(dir.file("cat/vesk.cfg")));
  EXPECT_EQ(recordBytes({{7200000, 50400000, 10010}}),
            readFile(dir.file("cat/zones.2/zone1350.cat")));
  // The star of the second table is in another zone, and zone 900, which held four stars before,
  // is now empty: nothing of the old catalogue is carried over.
  EXPECT_EQ("", readFile(dir.file("cat/zones.2/zone0900.cat")));
  EXPECT_EQ(49u, namesIn(dir.file("cat/zones.2")).size());
  EXPECT_EQ((std::set<std::string>{"notes.txt", "vesk.cfg", "zones.2"}), namesIn(dir.file("cat")));
  // Open to others as any new directory is, though built under a work
  // directory's name.
  ASSERT_EQ(0, ::mkdir(dir.file("plain").c_str(), 0777));
  struct stat plain {};
  struct stat zones {};
  ASSERT_EQ(0, ::stat(dir.file("plain").c_str(), &plain));
  ASSERT_EQ(0, ::stat(dir.file("cat/zones.2").c_str(), &zones));
  EXPECT_EQ(plain.st_mode, zones.st_mode);
  EXPECT_EQ("vesk-mkcat: wrote " + dir.file("cat/vesk.cfg") + " and 24 zones in " +
                dir.file("cat/zones.2/") + ", replacing " + dir.file("cat/zones/") + "\n",
            mkcatSummary(options, second).substr(0, mkcatSummary(options, second).find('\n') + 1));

  // The count goes on from the replaced catalogue's generation, past names
  // that are taken.
  writeFile(dir.file("cat/zones.3/mine.txt"), "mine");
  build("one.csv");
  EXPECT_EQ("zones.4/", current());
  EXPECT_EQ((std::set<std::string>{"notes.txt", "vesk.cfg", "zones.3", "zones.4"}),
            namesIn(dir.file("cat")));
  EXPECT_EQ(recordBytes({{0, 32400000, 80080},
                         {1350000, 33120000, 60},
                         {3600000, 32760000, 55050},
                         {3600000, 33480000, 73070}}),
            readFile(dir.file("cat/zones.4/zone0900.cat")));

  // A zone directory that holds more than the catalogue loses the
  // catalogue's files and stays, with a warning.
  writeFile(dir.file("cat/zones.4/mine.txt"), "mine");
  const MkcatReport fifth = build("two.csv");
  EXPECT_EQ("zones.5/", current());
  EXPECT_EQ("vesk-mkcat: kept " + dir.file("cat/zones.4/") +
                ", the zone directory of the replaced catalogue: it holds other files too\n",
            fifth.warnings);
  EXPECT_EQ((std::set<std::string>{"mine.txt"}), namesIn(dir.file("cat/zones.4")));
}

// vesk.cfg names stars/, which is no generation of zones/. The new catalogue therefore takes the
// first generation, and the old directory is not touched, not even its catalogue files.
TEST_F(MkcatReplace, TheCatalogueOfAnotherNameIsKept) {
  options.prefix = "stars/";
  build("one.csv", false);
  options.prefix = "zones/";
  const MkcatReport report = build("two.csv");
  EXPECT_EQ("zones/", current());
  EXPECT_EQ("vesk-mkcat: kept " + dir.file("cat/stars/") +
                ", the zone directory of the replaced catalogue: its name is not one of zones/; "
                "remove it once nothing uses it\n",
            report.warnings);
  EXPECT_EQ(49u, namesIn(dir.file("cat/stars")).size());
}

TEST_F(MkcatReplace, ANameTooLongIsRefusedBeforeAnythingIsWritten) {
  // 65 letters and the slash are 66 characters. Generation 2 adds two and comes to exactly 68, and
  // generation 10 adds three and is one too long.
  options.prefix = std::string(65, 'z') + "/";
  build("one.csv");
  build("two.csv");
  EXPECT_EQ(options.prefix.substr(0, 65) + ".2/", current());  // 68 characters
  // As if eight more replacements had been made.
  const std::string config = readFile(dir.file("cat/vesk.cfg"));
  // Renames the directory and then the entry in vesk.cfg, so that both agree on generation 9 and
  // the next build has to try 10.
  std::filesystem::rename(dir.file("cat/" + options.prefix.substr(0, 65) + ".2"),
                          dir.file("cat/" + options.prefix.substr(0, 65) + ".9"));
  std::string ninth = config;
  ninth.replace(ninth.find(".2/"), 3, ".9/");
  writeFile(dir.file("cat/vesk.cfg"), ninth);
  // Names of the output directory before the refused build; comparing them afterwards shows that
  // no work directory stays behind either.
  const std::set<std::string> before = namesIn(dir.file("cat"));

  const std::optional<RunEnd> end = runEndOf([&] { build("one.csv"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ("vesk-mkcat: the new zone directory would make the catalogue directory '" +
                options.prefix.substr(0, 65) +
                ".10/', 69 characters; vesk takes at most 68 (give a shorter prefix)\n",
            end->text);
  EXPECT_EQ(before, namesIn(dir.file("cat")));
  EXPECT_EQ(ninth, readFile(dir.file("cat/vesk.cfg")));
}

// Unlike a failed first build, this one must not remove the output directory, which was there
// before it, and must keep the old configuration and zone files byte for byte.
TEST_F(MkcatReplace, AFailedBuildLeavesTheOldCatalogueAsItWas) {
  build("one.csv");
  const std::string config = readFile(dir.file("cat/vesk.cfg"));
  const std::string stars = readFile(dir.file("cat/zones/zone0900.cat"));
  // The first row is good and made of numbers, so it is read as a star. The run fails at the
  // second row, after it has begun reading.
  writeFile(dir.file("bad.csv"), "1,2,3,4\n1,95,3,4\n");
  const std::optional<RunEnd> end = runEndOf([&] { build("bad.csv"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(1, end->status);
  EXPECT_EQ((std::set<std::string>{"vesk.cfg", "zones"}), namesIn(dir.file("cat")));
  EXPECT_EQ(config, readFile(dir.file("cat/vesk.cfg")));
  EXPECT_EQ(stars, readFile(dir.file("cat/zones/zone0900.cat")));
  EXPECT_EQ(49u, namesIn(dir.file("cat/zones")).size());
}

// Whether a left work directory may go is decided by its lock and not by its name or age: of two
// leftovers, the unlocked one is removed and the locked one stays.
TEST_F(MkcatReplace, WorkLeftByAnEarlierRunGoesWhenNoRunHoldsIt) {
  build("one.csv");
  writeFile(dir.file("cat/.vesk-mkcat-AAAAAA/spill3"), "left");
  writeFile(dir.file("cat/.vesk-mkcat-BBBBBB/zone0000.cat"), "held");
  // A run at work holds its directory locked.
  const int held = ::open(dir.file("cat/.vesk-mkcat-BBBBBB").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  // An flock lock belongs to the open file and not to the process, so it holds off the build
  // although both run in this test's process. A record lock set with fcntl would not.
  ASSERT_EQ(0, ::flock(held, LOCK_EX));
  build("two.csv");
  EXPECT_EQ((std::set<std::string>{".vesk-mkcat-BBBBBB", "vesk.cfg", "zones.2"}),
            namesIn(dir.file("cat")));
  ::close(held);
  build("one.csv");
  EXPECT_EQ((std::set<std::string>{"vesk.cfg", "zones.3"}), namesIn(dir.file("cat")));
}

}  // namespace
}  // namespace vesk
