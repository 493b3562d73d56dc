/*
 * Turns command lines into FindOptions through parseFindArguments and compares the resulting
 * fields, or the way the run ended, with what is expected. Command lines that should be accepted
 * go through parsed(), which reports an unexpected end of the run and hands back the options.
 * Those that should end the run, by a mistake or by --help and --version, call runEndOf directly
 * and check the status and the text. The larger groups are tables of arguments and wanted results
 * walked by one loop, so a new case is usually one more row. Each command line is parsed afresh,
 * so no test depends on another.
 */
#include "find/find_options.h"

#include <gtest/gtest.h>

#include "sky/hms.h"
#include "text/text_test_support.h"

namespace vesk {
namespace {

// The parser hands back its options only when it does not end the run, so the lambda stores them
// in a variable outside it. If the run ends, the failure shows the parser's own message and the
// caller gets default options, whose comparisons may then fail as well: read the first failure
// first. The variable argument stands in for the value of VESK_CATALOGUE, and its default nullptr
// means not set, so the tests do not depend on the real environment.
FindOptions parsed(const std::vector<std::string>& arguments, const char* variable = nullptr) {
  FindOptions options;
  const std::optional<RunEnd> end =
      runEndOf([&] { options = parseFindArguments(arguments, variable); });
  EXPECT_FALSE(end.has_value()) << (end ? end->text : "");
  return options;
}

// The smallest cone: a size and a position, with the other checked fields left at their defaults.
TEST(FindOptions, ACone) {
  const FindOptions options = parsed({"--radius", "30m", "5:35", "-5:23"});
  EXPECT_EQ(SearchShape::cone, options.shape);
  // 30m is 30 / 60 = 0.5 degrees, a value a double holds exactly, so plain equality is enough.
  EXPECT_EQ(0.5, options.sizeDeg);
  EXPECT_EQ(hms("5:35"), options.raHours);
  // The right ascension is kept in both units and the two must agree to the last bit: 5:35 is
  // 5.5833... hours, and times 15 that is 83.75 degrees.
  EXPECT_EQ(hms("5:35") * 15, options.raDeg);
  EXPECT_EQ(hms("-5:23"), options.decDeg);
  EXPECT_EQ(SortKey::distance, options.sort);
  EXPECT_EQ(TableFormat::text, options.format);
  EXPECT_EQ("-", options.output);
  EXPECT_EQ("", options.catalogueDir);
  EXPECT_EQ(std::nullopt, options.magLimit);
  EXPECT_EQ(MagnitudeBand::combined, options.band);
  EXPECT_EQ(std::nullopt, options.maxRows);
  EXPECT_EQ(defaultColumnCount, options.columns.size());
  // The size is also kept as it was typed, not rewritten as 0.5 degrees.
  EXPECT_EQ("30m", options.sizeText);
}

// Options may stand before, between and after the two positions, and a value may follow its option
// as the next argument or after an equals sign. Here --box=0.5d sits between the right ascension
// and the declination.
TEST(FindOptions, ABoxWithEveryOption) {
  const FindOptions options =
      parsed({"18h36m56.3s", "--box=0.5d", "+38:47:01", "--mag-limit", "-1.5", "--band", "listing",
              "--sort", "blue", "--max", "10", "--output", "x.csv", "--catalogue", "cat",
              "--columns", "dec, ra,id"},
             "ignored");
  EXPECT_EQ(SearchShape::box, options.shape);
  EXPECT_EQ(hms("0.5"), options.sizeDeg);
  EXPECT_EQ(hms("18:36:56.3"), options.raHours);
  // The value begins with a minus sign, yet it is taken as the value of --mag-limit and not as
  // another option.
  EXPECT_EQ(-1.5, options.magLimit);
  EXPECT_EQ(MagnitudeBand::listing, options.band);
  EXPECT_EQ(SortKey::blue, options.sort);
  EXPECT_EQ(10, options.maxRows);
  EXPECT_EQ("x.csv", options.output);
  EXPECT_EQ(TableFormat::csv, options.format);  // from the name
  // --catalogue wins over the environment's value, which is "ignored" in this call.
  EXPECT_EQ("cat", options.catalogueDir);
  // The columns keep the order in which they were named, and the blank after the comma in "dec,
  // ra,id" is dropped.
  EXPECT_EQ((std::vector<Column>{Column::dec, Column::ra, Column::id}), options.columns);
}

TEST(FindOptions, Defaults) {
  // The default order depends on the shape: a box comes in catalogue order, while a cone is sorted
  // by distance, as the ACone test expects.
  EXPECT_EQ(SortKey::catalogue, parsed({"--box", "1d", "1h", "2"}).sort);
  // A cone in the catalogue's order, as a box comes by default.
  EXPECT_EQ(SortKey::catalogue, parsed({"--radius", "1d", "--sort", "none", "1h", "2"}).sort);
  EXPECT_EQ(SortKey::catalogue, parsed({"--box", "1d", "--sort", "none", "1h", "2"}).sort);
  // Without --catalogue the environment's value names the directory.
  EXPECT_EQ("env", parsed({"--box", "1d", "1h", "2"}, "env").catalogueDir);
  // The extension of the output name picks the format when --format is absent. With both given,
  // --format wins, so a.tsv can hold the text table.
  EXPECT_EQ(TableFormat::tsv, parsed({"--box", "1d", "--output", "a.tsv", "1h", "2"}).format);
  EXPECT_EQ(TableFormat::text,
            parsed({"--box", "1d", "--output", "a.tsv", "--format", "text", "1h", "2"}).format);
  EXPECT_EQ(TableFormat::fits, parsed({"--box", "1d", "--output", "a.fits", "1h", "2"}).format);
  EXPECT_EQ(TableFormat::votable,
            parsed({"--box", "1d", "--output", "-", "--format", "votable", "1h", "2"}).format);
  // With --degrees a bare 279.5 is a right ascension in degrees. Without --degrees or --hours a
  // bare decimal is refused, as the table of mistakes shows.
  EXPECT_EQ(279.5, parsed({"--degrees", "--radius", "1d", "279.5", "2"}).raDeg);
  // A limit of 0 rows is a real limit and differs from none at all: an empty maxRows would not
  // compare equal to 0.
  EXPECT_EQ(0, parsed({"--radius", "1d", "--max", "0", "1h", "2"}).maxRows);
  // A negative declination, with or without "--", and the poles.
  EXPECT_EQ(hms("-00 17 56.70"), parsed({"--radius", "1d", "1h", "-00 17 56.70"}).decDeg);
  // The sign must survive a degrees field of zero: -0:30 is -(0 + 30 / 60) = -0.5. Reading the
  // field as a number and testing whether it is below 0 would lose the minus.
  EXPECT_EQ(-0.5, parsed({"--radius", "1d", "--", "1h", "-0:30"}).decDeg);
  EXPECT_EQ(-0.5, parsed({"1h", "-0:30", "--radius", "1d"}).decDeg);
  // Both ends of the declination range are allowed, so -90 and 90 pass here while 91 is refused
  // among the mistakes.
  EXPECT_EQ(-90, parsed({"--radius", "1d", "0h", "-90"}).decDeg);
  EXPECT_EQ(90, parsed({"--box", "1d", "0h", "90"}).decDeg);
}

// An output name's format and compression: .gz after any format's
// extension, or after a name without one (the text table, or --format's).
TEST(FindOptions, OutputNamesAndGzip) {
  // Only the last extension decides on compression, and the one before it on the format: a.csv.gz
  // is a compressed CSV table, but a.gz.csv is a plain one. Case does not matter, and the dot in
  // the directory name dir.v is not taken for an extension. With a.json.gz the format comes from
  // --format, since .json names none of the table formats.
  const struct {
    std::vector<std::string> more;
    TableFormat format;
    bool gzip;
  } cases[] = {
      {{"--output", "a.csv.gz"}, TableFormat::csv, true},
      {{"--output", "a.ECSV.GZ"}, TableFormat::ecsv, true},
      {{"--output", "dir.v/a.fits.gz"}, TableFormat::fits, true},
      {{"--output", "a.fts.gz"}, TableFormat::fits, true},
      {{"--output", "a.vot.gz"}, TableFormat::votable, true},
      {{"--output", "a.txt.gz"}, TableFormat::text, true},
      {{"--output", "a.gz"}, TableFormat::text, true},
      {{"--output", "a.gz", "--format", "tsv"}, TableFormat::tsv, true},
      {{"--output", "a.json.gz", "--format", "ecsv"}, TableFormat::ecsv, true},
      {{"--output", "a.csv"}, TableFormat::csv, false},
      {{"--output", "a.gz.csv"}, TableFormat::csv, false},
      {{"--output", "-", "--format", "csv"}, TableFormat::csv, false},
  };
  EXPECT_EQ(VotableEncoding::tabledata,
            parsed({"--box", "1d", "--format", "votable", "1h", "2"}).votableEncoding);
  // No --format is given: a.xml.gz is recognised as a VOTable beneath its .gz, and that is what
  // makes --votable-encoding acceptable. With a.csv the same option is a mistake.
  EXPECT_EQ(VotableEncoding::binary2, parsed({"--box", "1d", "--output", "a.xml.gz",
                                              "--votable-encoding", "binary2", "1h", "2"})
                                          .votableEncoding);
  for (const auto& c : cases) {
    // Each row begins with --output and its name, so element 1 is there and names the case in a
    // failure. A row in another order would still run but be labelled by something else.
    SCOPED_TRACE(c.more[1]);
    // The extra arguments go after a complete box query, so the rows hold only what differs.
    std::vector<std::string> arguments = {"--box", "1d", "1h", "2"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const FindOptions options = parsed(arguments);
    EXPECT_EQ(c.format, options.format);
    EXPECT_EQ(c.gzip, options.gzip);
  }
}

// The same position in many spellings must give the same numbers: both coordinates in one
// argument, split over six arguments, or with unit letters or signs. An angle may also have its
// unit as a separate argument, so "30", "arcmin" is 0.5 degrees.
TEST(FindOptions, PositionsAndSizesAsPeoplePasteThem) {
  const double ra = hms("5:36:12.8");
  const double dec = hms("-1:12:07");
  // Some literals are split in two because a hex escape in C++ takes in as many hex digits as
  // follow it. Joined up, the digits 12, 07 or 01 would become part of the escape before them. The
  // row with the final S has no minus sign: the S for south makes the declination negative.
  const struct {
    std::vector<std::string> arguments;
    double raHours;
    double decDeg;
    double sizeDeg;
  } cases[] = {
      {{"--radius", "30m", "05:36:12.8 -01:12:07"}, ra, dec, 0.5},
      {{"--radius", "30m", "5", "36", "12.8", "-1", "12", "07"}, ra, dec, 0.5},
      {{"--radius", "30", "arcmin", "5h36m12.8s", "-1d12m07s"}, ra, dec, 0.5},
      {{"--radius=30", "arcmin", "5h36m12.8s", "-1d12m07s"}, ra, dec, 0.5},
      {{"--radius", "30 arcmin", "5H36M12.8S",
        "1\xc2\xb0"
        "12\xe2\x80\xb2"
        "07\xe2\x80\xb3"
        "S"},
       ra,
       dec,
       0.5},
      {{"--box", "1.5", "deg", "05 36 12.8",
        "\xe2\x88\x92"
        "01 12 07"},
       ra,
       dec,
       1.5},
      {{"--hours", "--radius", "2s", "5.5", "-.5"}, 5.5, -0.5, 2.0 / 3600},
      {{"--degrees", "--radius", "2s", "84.05 -1.2"}, 84.05 / 15, -1.2, 2.0 / 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const FindOptions options = parsed(c.arguments);
    // The comparison allows a few units in the last place, because the expected values may be
    // reached by other arithmetic than the parser's, such as 84.05 / 15 for a position in degrees.
    EXPECT_DOUBLE_EQ(c.raHours, options.raHours);
    EXPECT_DOUBLE_EQ(c.decDeg, options.decDeg);
    EXPECT_DOUBLE_EQ(c.sizeDeg, options.sizeDeg);
  }
}

// The wanted text leaves out the leading "vesk-find: " and the closing "Try" line, which the loop
// adds to each case.
struct ErrorCase {
  std::vector<std::string> arguments;
  const char* want;  // the first line
};

// Each row has one mistake and must produce exactly its message. Limits are tested at or just past
// the edge: 24:00 and 360d are both 24 hours and so already out of range, and 181d is past the
// largest radius of 180 degrees. A bare 84.05 is refused even though it could not be an hour below
// 24. "5 36 12" is refused because three numbers can be divided between two coordinates in more
// than one way. Column names are case-sensitive, so "ra,RA" reports an unknown column and not a
// repeated one.
TEST(FindOptions, EveryMistakeEndsWithOneLineAndStatus2) {
  const ErrorCase cases[] = {
      {{"--radius", "30x", "1h", "2"}, "--radius: '30x' is not an angle (write 30m, 0.5d or 45s)"},
      {{"--box", "-1", "1h", "2"}, "--box: '-1' is not an angle (write 30m, 0.5d or 45s)"},
      {{"--box=-1", "1h", "2"}, "--box: '-1' is not an angle (write 30m, 0.5d or 45s)"},
      {{"--radius", "0d", "1h", "2"}, "--radius: '0d' is not above 0 (write 30m, 0.5d or 45s)"},
      {{"--radius", "181d", "1h", "2"}, "--radius: '181d' is above 180 degrees"},
      {{"--radius", "1d", "1h", "2", "--radius", "2d"}, "--radius is given more than once"},
      {{"1h", "2", "--radius"}, "--radius needs a value"},
      {{"--radius", "1d", "--box", "1d", "1h", "2"}, "--radius and --box cannot be used together"},
      {{"1h", "2"}, "a cone (--radius ANGLE) or a box (--box HALF) is needed"},
      // Numbers that do not say what they are.
      {{"--radius", "1m", "10.6847", "41.269"},
       "RA: '10.6847' could be hours or degrees (write 10.6847h or 10.6847d, or give --hours or "
       "--degrees)"},
      {{"--radius", "5", "1h", "2"}, "--radius: '5' has no unit (write 5s, 30m or 0.5d)"},
      {{"--radius", "1m", "84.05", "-1.2"},
       "RA: '84.05' could be hours or degrees (write 84.05h or 84.05d, or give --hours or "
       "--degrees)"},
      {{"--box=1.5", "5:36", "-1:12"}, "--box: '1.5' has no unit (write 5s, 30m or 0.5d)"},
      {{"--radius", "1d", "--degrees", "--hours", "1", "2"},
       "--degrees and --hours cannot be used together"},
      {{"--targets", "t.csv", "--radius", "5s", "--degrees"},
       "--targets and --degrees cannot be used together (a target list's right ascensions take "
       "--ra-unit)"},
      {{"--radius", "1d", "5 36 12"},
       "'5 36 12' cannot be told apart into a right ascension and a declination (give them as "
       "two arguments)"},
      {{"--radius", "1d"}, "a right ascension and a declination are needed (RA DEC)"},
      {{"--radius", "1d", "1h"}, "a declination is needed after the right ascension"},
      {{"--radius", "1d", "1h", "2", "3"},
       "'3' is one argument too many (only RA and DEC are given without an option)"},
      {{"--radius", "1d", "24:00", "2"},
       "RA: '24:00' is out of range (0h <= RA < 24h, minutes and seconds below 60)"},
      {{"--radius", "1d", "360d", "2"},
       "RA: '360d' is out of range (0h <= RA < 24h, minutes and seconds below 60)"},
      {{"--radius", "1d", "12h30x", "2"},
       "RA: '12h30x' is not a right ascension (write 18:36:56.3, 18h36m56.3s or 279.2346d)"},
      {{"--radius", "1d", "1h", "91"},
       "DEC: '91' is out of range (-90 to +90 degrees, arcminutes and arcseconds below 60)"},
      {{"--radius", "1d", "1h", "12E"},
       "DEC: '12E' is not a declination (write +38:47:01, 38d47m01s or 38.7836)"},
      {{"--radius", "1d", "1h", "2", "--foo"}, "unknown option '--foo'"},
      {{"--radius", "1d", "1h", "2", "-x"}, "unknown option '-x'"},
      {{"--radius", "1d", "1h", "2", "--degrees=no"}, "--degrees takes no value"},
      {{"--radius", "1d", "1h", "2", "--mag-limit", "12a"},
       "--mag-limit: '12a' is not a magnitude (write 12 or 12.5)"},
      {{"--radius", "1d", "1h", "2", "--mag-limit", "1e3"},
       "--mag-limit: '1e3' is not a magnitude (write 12 or 12.5)"},
      {{"--radius", "1d", "1h", "2", "--mag-limit", "nan"},
       "--mag-limit: 'nan' is not a magnitude (write 12 or 12.5)"},
      {{"--radius", "1d", "1h", "2", "--band", "green"},
       "--band: 'green' is not a band (choose red, blue, combined or listing)"},
      {{"--radius", "1d", "1h", "2", "--sort", "mag"},
       "--sort: 'mag' is not a sort key (choose distance, ra, dec, red, blue, combined or none)"},
      {{"--radius", "1d", "1h", "2", "--max=-1"},
       "--max: '-1' is not a number of rows (write 0, 1, 2, ...)"},
      {{"--radius", "1d", "1h", "2", "--max", "1.5"},
       "--max: '1.5' is not a number of rows (write 0, 1, 2, ...)"},
      {{"--radius", "1d", "1h", "2", "--format", "xls"},
       "--format: 'xls' is not a table format (choose text, csv, tsv, ecsv, votable or fits)"},
      {{"--radius", "1d", "1h", "2", "--format", "votable", "--votable-encoding", "binary"},
       "--votable-encoding: 'binary' is not a VOTable encoding (choose tabledata or binary2)"},
      {{"--radius", "1d", "1h", "2", "--output", "a.csv", "--votable-encoding", "binary2"},
       "--votable-encoding needs a VOTable (--format votable, or an --output name ending in "
       ".vot, .votable or .xml)"},
      {{"--radius", "1d", "1h", "2", "--format", "fits"},
       "--format: fits needs a file (give --output NAME.fits)"},
      {{"--radius", "1d", "1h", "2", "--format", "fits", "--output", "-"},
       "--format: fits needs a file (give --output NAME.fits)"},
      {{"--radius", "1d", "1h", "2", "--output="}, "--output needs a value"},
      {{"--radius", "1d", "1h", "2", "--columns", "ra,RA"},
       "--columns: 'RA' is not a column (choose from id, ra, dec, ra_hms, dec_dms, mag_red, "
       "mag_blue, mag_combined, colour, class, dist, pa, dra, ddec, glon, glat)"},
      {{"--radius", "1d", "1h", "2", "--columns", "ra,,dec"},
       "--columns: '' is not a column (choose from id, ra, dec, ra_hms, dec_dms, mag_red, "
       "mag_blue, mag_combined, colour, class, dist, pa, dra, ddec, glon, glat)"},
      {{"--radius", "1d", "1h", "2", "--columns", "ra,dec,ra"},
       "--columns: 'ra' is named more than once"},
      {{"--radius", "1d", "1h", "2", "--chart", "x.jpg"},
       "--chart: 'x.jpg' is not a chart file name (end it in .svg, .png or .pdf)"},
      {{"--radius", "1d", "1h", "2", "--chart"}, "--chart needs a value"},
      {{"--radius", "1d", "1h", "2", "--chart-labels", "3"}, "--chart-labels needs --chart"},
      {{"--radius", "1d", "1h", "2", "--chart", "x.png", "--chart-labels", "-1"},
       "--chart-labels: '-1' is not a number of stars (write 0, 1, 2, ...)"},
  };
  for (const ErrorCase& c : cases) {
    // Brackets around each argument show where one ends and the next begins, which matters when an
    // argument itself contains blanks.
    std::string joined;
    for (const std::string& argument : c.arguments) joined += " [" + argument + "]";
    SCOPED_TRACE(joined);
    const std::optional<RunEnd> end = runEndOf([&] { parseFindArguments(c.arguments, nullptr); });
    // This has to be an ASSERT, since the lines below read through end. It leaves the whole test,
    // so the rows after a failing one are not tried.
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(2, end->status);
    EXPECT_EQ(EndChannel::errorStream, end->channel);
    // The whole text is compared, so a second message or a missing last newline fails too.
    EXPECT_EQ("vesk-find: " + std::string(c.want) + "\nTry 'vesk-find --help'.\n", end->text);
  }
}

// A chart alone replaces the table. The table comes back as soon as the user asks for it with
// --output or --format.
TEST(FindOptions, AChartWithOrWithoutTheTable) {
  const FindOptions none = parsed({"--radius", "1d", "1h", "2"});
  EXPECT_EQ("", none.chart);
  EXPECT_TRUE(none.writeTable);
  const FindOptions alone = parsed({"--radius", "1d", "--chart", "x.PDF", "1h", "2"});
  // The extension is recognised in capitals, and the name is kept as typed.
  EXPECT_EQ("x.PDF", alone.chart);
  EXPECT_FALSE(alone.writeTable);
  EXPECT_EQ(0, alone.chartSettings.labels);
  // Giving "-" differs from leaving --output out, although options.output is "-" either way. The
  // parser must therefore note that the option was present and not just compare its value with the
  // default.
  EXPECT_TRUE(
      parsed({"--radius", "1d", "--chart", "x.png", "--output", "-", "1h", "2"}).writeTable);
  EXPECT_TRUE(
      parsed({"--radius", "1d", "--chart", "x.png", "--format", "csv", "1h", "2"}).writeTable);
  EXPECT_EQ(12, parsed({"--radius", "1d", "--chart", "x.svg", "--chart-labels", "12", "1h", "2"})
                    .chartSettings.labels);
}

// Help and version end the run with status 0 on standard output. Help wins over a mistake, even
// one that stands before it: "--radius x --help" still prints the help.
TEST(FindOptions, HelpAndVersion) {
  const struct {
    std::vector<std::string> arguments;
    std::string want;
  } cases[] = {
      {{"--help"}, findHelp},
      {{"-h"}, findHelp},
      {{"--radius", "x", "--help"}, findHelp},
      {{"--version"}, "vesk-find 1.3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const std::optional<RunEnd> end = runEndOf([&] { parseFindArguments(c.arguments, nullptr); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->status);
    EXPECT_EQ(EndChannel::standardOutput, end->channel);
    EXPECT_EQ(c.want, end->text);
  }
  // The help names every option.
  for (const char* option : {"--radius", "--box", "--degrees", "--mag-limit", "--band", "--sort",
                             "--max", "--columns", "--format", "--output", "--catalogue", "--chart",
                             "--chart-labels", "--help", "--version"}) {
    // A new option has to be added to this list by hand to have its place in the help checked.
    EXPECT_NE(std::string::npos, findHelp.find(option)) << option;
  }
}

// A target list takes the place of the position, so no RA or DEC is given. The three parts cover
// the defaults, most options at once, and the choices of which columns are written.
TEST(FindOptions, ACrossMatch) {
  FindOptions options = parsed({"--targets", "list.fits", "--radius", "5s"});
  EXPECT_EQ(SearchShape::crossMatch, options.shape);
  ASSERT_TRUE(options.targets.has_value());
  EXPECT_EQ("list.fits", options.targets->path);
  // The format and the position's columns are the reader's to find.
  EXPECT_EQ(std::nullopt, options.targets->format);
  EXPECT_EQ("", options.targets->raColumn);
  EXPECT_EQ("", options.targets->decColumn);
  EXPECT_EQ(std::nullopt, options.targets->raUnit);
  EXPECT_EQ(std::nullopt, options.targets->radiusUnit);
  EXPECT_EQ(std::nullopt, options.targets->delimiter);
  EXPECT_EQ("", options.targets->nameColumn);
  // The radius is stored in degrees: 5s is 5 / 3600.
  EXPECT_EQ(5.0 / 3600, options.targets->radiusDeg);
  EXPECT_FALSE(options.targets->skipBadRows);
  EXPECT_EQ(MatchMode::all, options.match);
  EXPECT_FALSE(options.unmatched);
  EXPECT_FALSE(options.unmatchedOnly);
  // An unset targetColumns means that all of the list's own columns are written, and keepColumns
  // on the target source is true to match.
  EXPECT_EQ(std::nullopt, options.targetColumns);
  EXPECT_TRUE(options.targets->keepColumns);
  EXPECT_EQ(0, options.threads);
  // The target's columns, then the star's; no name without a name column.
  ASSERT_EQ(defaultColumnCount + 3, options.columns.size());
  // The size was asserted first, so these indexes exist. The three target columns come before the
  // star's, which therefore start at index 3.
  EXPECT_EQ(Column::target, options.columns[0]);
  EXPECT_EQ(Column::targetRa, options.columns[1]);
  EXPECT_EQ(Column::targetDec, options.columns[2]);
  EXPECT_EQ(Column::id, options.columns[3]);

  options = parsed({"--targets=t.txt",
                    "--targets-format",
                    "tsv",
                    "--ra-column",
                    "RAJ2000",
                    "--dec-column",
                    "DEJ2000",
                    "--name-column",
                    "Name",
                    "--radius-column",
                    "r",
                    "--skip-bad-rows",
                    "--nearest",
                    "--unmatched",
                    "--threads",
                    "6",
                    "--columns",
                    "target_name,id,dist",
                    "--ra-unit",
                    "h",
                    "--radius-unit",
                    "m",
                    "--targets-delimiter",
                    "semicolon"});
  // The explicit format is stored as given, whatever the .txt name might suggest.
  EXPECT_EQ(TableKind::tsv, options.targets->format);
  EXPECT_EQ(RaUnit::hours, options.targets->raUnit);
  EXPECT_EQ(RadiusUnit::arcmin, options.targets->radiusUnit);
  // The delimiter is given as a word and stored as the character.
  EXPECT_EQ(';', options.targets->delimiter);
  EXPECT_EQ("RAJ2000", options.targets->raColumn);
  EXPECT_EQ("DEJ2000", options.targets->decColumn);
  EXPECT_EQ("Name", options.targets->nameColumn);
  EXPECT_EQ("r", options.targets->radiusColumn);
  // With a radius column and no --radius there is no common radius, and the field stays empty
  // rather than 0.
  EXPECT_EQ(std::nullopt, options.targets->radiusDeg);
  EXPECT_TRUE(options.targets->skipBadRows);
  // --nearest sets the same field that --match sets further down.
  EXPECT_EQ(MatchMode::nearest, options.match);
  EXPECT_TRUE(options.unmatched);
  EXPECT_EQ(6, options.threads);
  EXPECT_EQ((std::vector<Column>{Column::targetName, Column::id, Column::dist}), options.columns);
  // A name column adds one more default column, so the count goes from 3 to 4 above the star's
  // own.
  EXPECT_EQ(defaultColumnCount + 4,
            parsed({"--targets", "t", "--radius", "1d", "--name-column", "n"}).columns.size());

  // The targets without a star: the target's columns alone by default.
  options = parsed({"--targets", "t", "--radius", "1d", "--match", "symmetric", "--unmatched-only",
                    "--target-columns", "b, a"});
  EXPECT_EQ(MatchMode::symmetric, options.match);
  EXPECT_TRUE(options.unmatchedOnly);
  // The names keep their given order, and the blank after the comma is dropped.
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), options.targetColumns);
  EXPECT_TRUE(options.targets->keepColumns);
  EXPECT_EQ((std::vector<Column>{Column::target, Column::targetRa, Column::targetDec}),
            options.columns);
  options = parsed({"--targets", "t", "--radius", "1d", "--target-columns", "none", "--columns",
                    "n_matches,target,dist_next"});
  // "none" gives a list that is present but empty, which is not the same as an unset one: unset
  // writes all the list's columns, empty writes none. That is why keepColumns turns false here.
  EXPECT_EQ(std::vector<std::string>{}, options.targetColumns);
  EXPECT_FALSE(options.targets->keepColumns);
  EXPECT_EQ((std::vector<Column>{Column::nMatches, Column::target, Column::distNext}),
            options.columns);
}

// First the values a chart has when only its file is named, then each setting given explicitly.
TEST(FindOptions, ChartSettings) {
  const ChartSettings plain =
      parsed({"--radius", "1d", "--chart", "x.png", "1:00", "2"}).chartSettings;
  EXPECT_EQ(0, plain.labels);
  EXPECT_EQ(LabelBy::magnitude, plain.labelBy);
  EXPECT_EQ(std::nullopt, plain.limit);
  EXPECT_EQ(std::nullopt, plain.size);
  EXPECT_EQ(96, plain.dpi);
  EXPECT_FALSE(plain.flip);
  EXPECT_EQ(0, plain.rotateDeg);
  EXPECT_FALSE(plain.fov.has_value());
  EXPECT_EQ(ChartTheme::light, plain.theme);

  const ChartSettings every = parsed({"--radius",
                                      "1d",
                                      "--chart",
                                      "x.png",
                                      "--chart-labels",
                                      "7",
                                      "--chart-label-by",
                                      "id",
                                      "--chart-limit",
                                      "14.5",
                                      "--chart-size",
                                      "1200x900",
                                      "--chart-dpi",
                                      "192",
                                      "--chart-flip",
                                      "--chart-rotate",
                                      "-30.5",
                                      "--chart-fov",
                                      "12mX8m",
                                      "--chart-theme",
                                      "dark",
                                      "1:00",
                                      "2"})
                                  .chartSettings;
  EXPECT_EQ(7, every.labels);
  EXPECT_EQ(LabelBy::id, every.labelBy);
  EXPECT_EQ(14.5, every.limit);
  ASSERT_TRUE(every.size.has_value());
  // The size is kept as written and not multiplied by the resolution, although 192 dpi is twice
  // the default of 96.
  EXPECT_EQ(1200, every.size->width);
  EXPECT_EQ(900, every.size->height);
  EXPECT_EQ(192, every.dpi);
  EXPECT_TRUE(every.flip);
  // A value with a leading minus is again taken as the option's value.
  EXPECT_EQ(-30.5, every.rotateDeg);
  ASSERT_TRUE(every.fov.has_value());
  // The field 12mX8m is width by height, with the x accepted in either case: 12 / 60 = 0.2 degrees
  // by 8 / 60. Two angles make a rectangle, so circle is false.
  EXPECT_DOUBLE_EQ(0.2, every.fov->widthDeg);
  EXPECT_DOUBLE_EQ(8.0 / 60, every.fov->heightDeg);
  EXPECT_FALSE(every.fov->circle);
  EXPECT_EQ(ChartTheme::dark, every.theme);
  // One angle alone makes a circle, with 20 / 60 = 1/3 degree in widthDeg. The field is copied out
  // here because the parsed options are a temporary that is gone after this statement.
  const FieldOfView circle =
      *parsed({"--radius", "1d", "--chart", "x.svg", "--chart-fov", "20m", "1:00", "2"})
           .chartSettings.fov;
  EXPECT_TRUE(circle.circle);
  EXPECT_DOUBLE_EQ(1.0 / 3, circle.widthDeg);
  // A PDF's size is in millimetres.
  const std::optional<ChartSize> a5 =
      parsed({"--radius", "1d", "--chart", "x.pdf", "--chart-size", "148x210", "1:00", "2"})
          .chartSettings.size;
  ASSERT_TRUE(a5.has_value());
  // The number stays in millimetres, not converted to pixels. For a .png chart 148 would be below
  // the smallest side of 400.
  EXPECT_EQ(148, a5->width);
  // The help names each.
  for (const char* option : {"--chart-label-by", "--chart-limit", "--chart-size", "--chart-dpi",
                             "--chart-flip", "--chart-rotate", "--chart-fov", "--chart-theme"}) {
    EXPECT_NE(std::string::npos, findHelp.find(option)) << option;
  }
}

// These mistakes concern the chart options, many of which depend on another option or on the kind
// of chart file.
TEST(FindOptions, ChartMistakes) {
  // A complete cone goes before each row's arguments, so the mistake in the row is the only one
  // there is to report.
  const std::vector<std::string> cone = {"--radius", "1d", "1:00", "2"};
  struct Case {
    std::vector<std::string> arguments;
    const char* want;
  };
  // The pixel limit shrinks as the resolution grows: at 192 dpi, twice the default 96, a side may
  // be 8000 / 2 = 4000, so 4001 is refused. At 1200 dpi the default size is already too large, and
  // the message names --chart-dpi because no --chart-size was given. The word for labels by
  // magnitude is mag, so "magnitude" is refused although the enumerator has that name. In "12mx"
  // the part after the x is empty, and the message quotes that empty part.
  const Case cases[] = {
      {{"--chart-flip"}, "--chart-flip needs --chart"},
      {{"--chart-theme", "dark"}, "--chart-theme needs --chart"},
      {{"--chart", "x.png", "--chart-theme", "night"},
       "--chart-theme: 'night' is not a theme (choose light, dark or print)"},
      {{"--chart", "x.png", "--chart-label-by", "magnitude"},
       "--chart-label-by: 'magnitude' is not a label (choose mag, id or name)"},
      {{"--chart", "x.png", "--chart-label-by", "name"},
       "--chart-label-by: name needs --targets FILE and --name-column NAME"},
      {{"--chart", "x.png", "--chart-limit", "faint"},
       "--chart-limit: 'faint' is not a magnitude (write 12 or 12.5)"},
      {{"--chart", "x.png", "--chart-size", "760"},
       "--chart-size: '760' is not a size (write 760x840, in pixels)"},
      {{"--chart", "x.png", "--chart-size", "760x-840"},
       "--chart-size: '760x-840' is not a size (write 760x840, in pixels)"},
      {{"--chart", "x.pdf", "--chart-size", "210x29.7"},
       "--chart-size: '210x29.7' is not a size (write 760x840, in millimetres)"},
      {{"--chart", "x.png", "--chart-size", "399x840"},
       "--chart-size: '399x840' is below 400 pixels a side"},
      {{"--chart", "x.pdf", "--chart-size", "140x200"},
       "--chart-size: '140x200' is below 142 millimetres a side"},
      {{"--chart", "x.png", "--chart-size", "8001x840"},
       "--chart-size: '8001x840' is above 8000 pixels a side"},
      {{"--chart", "x.png", "--chart-dpi", "192", "--chart-size", "4001x840"},
       "--chart-size: '4001x840' is above 4000 pixels a side at that --chart-dpi"},
      {{"--chart", "x.png", "--chart-dpi", "1200"},
       "--chart-dpi: 1200 makes the chart more than 8000 pixels a side (give a smaller "
       "--chart-size)"},
      {{"--chart", "x.svg", "--chart-dpi", "192"}, "--chart-dpi needs a .png chart"},
      {{"--chart", "x.png", "--chart-dpi", "10"}, "--chart-dpi: '10' is not from 24 to 1200"},
      {{"--chart", "x.png", "--chart-rotate", "east"},
       "--chart-rotate: 'east' is not a turn in degrees (write 30, -45.5; at most 360 either way)"},
      {{"--chart", "x.png", "--chart-rotate", "400"},
       "--chart-rotate: '400' is not a turn in degrees (write 30, -45.5; at most 360 either way)"},
      {{"--chart", "x.png", "--chart-fov", "12mx"},
       "--chart-fov: '' is not an angle (write 30m, 0.5d or 45s)"},
      {{"--chart", "x.png", "--chart-max-pages", "3"}, "--chart-max-pages needs --targets FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::vector<std::string> arguments = cone;
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::optional<RunEnd> end = runEndOf([&] { parseFindArguments(arguments, nullptr); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(2, end->status);
    EXPECT_EQ("vesk-find: " + std::string(c.want) + "\nTry 'vesk-find --help'.\n", end->text);
  }
}

}  // namespace
}  // namespace vesk
