// The built vesk-find: where the catalogue is found, the disks it asks for,
// what it writes and where, and every way it fails.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

// Runs the built program as a child process against tiny catalogues and compares its exit status,
// standard output, error stream and files with exact expected text. The usual path is fewStars()
// into writeCatalogue() in a scratch directory, then runFind() with fewStarsQuery, extended by
// with(), and the resulting ProgramRun checked against fewStarsCsv. Tests that need an environment
// variable or a terminal fill in a Launch and call runProgram() instead. The stars, the query and
// the CSV depend on each other, so a change to one has to be carried into the others. The expected
// statuses are 0 for success, 1 for a catalogue or output that fails, and 2 for a usage error,
// which alone adds the help hint.
const std::string tryHelp = "Try 'vesk-find --help'.\n";

// Three stars: two in zone 825 (declination -7.5 to 0), one in zone 900.
std::vector<StarRecord> fewStars() {
  // The first two fields are hundredths of an arcsecond, 360000 to the degree, and the second
  // counts from the south pole: 32000000 / 360000 - 90 = -1.1111. The third holds blue times 1000
  // plus red, both in tenths of a magnitude, so 131123 is blue 13.1 and red 12.3. A group of 000
  // means that magnitude is missing, as red is in 123000.
  return {
      {100467846, 32000000, 131123},  // 279.07735, -1.1111
      {100470000, 32300000, 123000},  // 279.08333, -0.2778, blue only
      {100500000, 32500000, 0},       // 279.16667, +0.2778, no magnitude
  };
}

// Vesk-find's whole CSV for the three stars, worked out by hand: ra_hms is
// 2 ra / 3 ms, dec_dms the record's hundredths of an arcsecond.
const std::string fewStarsCsv =
    "id,ra,dec,ra_hms,dec_dms,mag_red,mag_blue,mag_combined,colour,class\n"
    "11000000001,279.0773500,-1.1111111,18:36:18.564,-01:06:40.00,12.3,13.1,12.60,0.8,F5\n"
    "11000000002,279.0833333,-0.2777778,18:36:20.000,-00:16:40.00,,12.3,12.30,,\n"
    "12000000001,279.1666667,0.2777778,18:36:40.000,+00:16:40.00,,,,,\n";
// The box reaches 1 degree either way from declination -0.5, so -1.5 to +0.5 takes in all three
// stars. The order of the elements matters: OutputReplacedWhenComplete removes --format and its
// value by position.
const std::vector<std::string> fewStarsQuery = {
    "--box",    "1d",        "--format",
    "csv",      "--columns", "id,ra,dec,ra_hms,dec_dms,mag_red,mag_blue,mag_combined,colour,class",
    "18:36:20", "-0:30"};

// The first list is taken by value, so the shared query passed in stays unchanged. The additions
// land after RA and DEC, which means these tests also rely on options being accepted behind the
// positions.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST(FindE2e, TheCatalogueFromAnywhere) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), fewStars());
  std::filesystem::create_directories(dir.file("elsewhere"));
  // From its own directory, by --catalogue (relative and absolute), by
  // VESK_CATALOGUE, --catalogue before VESK_CATALOGUE.
  const ProgramRun inPlace = runFind(fewStarsQuery, dir.file("cat"));
  // The error text is streamed into the failure message, since the status alone would not tell why
  // the run failed.
  EXPECT_EQ(0, inPlace.status) << inPlace.errors;
  EXPECT_EQ(fewStarsCsv, inPlace.output);
  // The relative path has to resolve against the child's working directory, elsewhere/, and not
  // that of the test process.
  EXPECT_EQ(fewStarsCsv,
            runFind(with(fewStarsQuery, {"--catalogue", "../cat"}), dir.file("elsewhere")).output);
  // The trailing slash checks that joining the directory and a file name copes with a separator
  // already there.
  EXPECT_EQ(fewStarsCsv, runFind(with(fewStarsQuery, {"--catalogue", dir.file("cat/")})).output);
  Launch launch;
  launch.arguments = fewStarsQuery;
  launch.directory = dir.file("elsewhere");
  launch.environment = {{"VESK_CATALOGUE", dir.file("cat")}};
  EXPECT_EQ(fewStarsCsv, runProgram(launch).output);
  // The variable now names a directory that does not exist, so the run can succeed only if
  // --catalogue wins over it.
  launch.environment = {{"VESK_CATALOGUE", dir.file("nowhere")}};
  launch.arguments = with(fewStarsQuery, {"--catalogue", "../cat"});
  EXPECT_EQ(fewStarsCsv, runProgram(launch).output);
}

TEST(FindE2e, AnAbsoluteCatalogueDirectoryInVeskCfg) {
  TempDir dir;
  // The vesk.cfg lies in cfg/ while its zone files lie in the sibling directory zones/. Joining
  // the configured absolute path to the --catalogue directory would therefore miss them.
  writeCatalogue(dir.file("cfg"), fewStars(), dir.file("zones") + "/");
  EXPECT_EQ(fewStarsCsv, runFind(with(fewStarsQuery, {"--catalogue", dir.file("cfg")})).output);
}

TEST(FindE2e, TheTextTable) {
  TempDir dir;
  writeCatalogue(dir.path(), fewStars());
  // No --sort is given, so the rows show a cone's default order, nearest first: star 2 at 10",
  // star 3 at about 2012", star 1 at about 3010".
  const ProgramRun run = runFind({"--radius", "1d", "--columns",
                                  "id,mag_red,mag_combined,class,dist,pa", "18:36:20", "-0:16:30"},
                                 dir.path());
  EXPECT_EQ(0, run.status);
  // Star 2 is 10" south of the centre; star 3 is 1990" north and 300" east,
  // star 1 3010" south and 21.5" west.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> l;
    std::istringstream in(run.output);
    // getline drops the line end and yields no extra empty line after the last one, so a header
    // and three rows count as exactly four.
    for (std::string line; std::getline(in, line);) l.push_back(line);
    return l;
  }();
  // An assertion rather than an expectation, because the indexing below would run past the end of
  // a shorter list.
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("         id  mag_red  mag_combined  class        dist      pa", lines[0]);
  EXPECT_EQ("11000000002        -         12.30      -      10.000  180.00", lines[1]);
  // The first 41 characters are the columns up to class with their gaps: 11 + 2 + 7 + 2 + 12 + 2 +
  // 5. Distance and position angle are compared only for star 2, whose values are exact.
  EXPECT_EQ("12000000001        -             -      -", lines[2].substr(0, 41));
  EXPECT_EQ("11000000001     12.3         12.60     F5", lines[3].substr(0, 41));
}

TEST(FindE2e, SortMaxAndMagnitudeLimit) {
  TempDir dir;
  writeCatalogue(dir.path(), fewStars());
  // Runs one box query with the given options added and returns its whole output. The status check
  // has to be an EXPECT, since a fatal ASSERT returns without a value and so cannot be used in a
  // lambda that returns a string.
  const auto ids = [&](const std::vector<std::string>& more) {
    const ProgramRun run = runFind(
        with({"--box", "1d", "--format", "tsv", "--columns", "id", "18:36:20", "-0:30"}, more),
        dir.path());
    EXPECT_EQ(0, run.status) << run.errors;
    return run.output;
  };
  EXPECT_EQ("id\n11000000001\n11000000002\n12000000001\n", ids({}));
  // From the centre at declination -1800", star 2 lies 800" away, star 1 2200" and star 3 about
  // 2816", hence the order 2, 1, 3.
  EXPECT_EQ("id\n11000000002\n11000000001\n12000000001\n", ids({"--sort", "distance"}));
  EXPECT_EQ("id\n11000000001\n11000000002\n", ids({"--sort", "dec", "--max", "2"}));
  // Star 2 has 12.30 and star 1 12.60; star 3 has no magnitude and sorts last, not as if it were
  // 0.
  EXPECT_EQ("id\n11000000002\n11000000001\n12000000001\n", ids({"--sort", "combined"}));
  // Only star 2 is right here: the cut has to come after sorting, as the first star in catalogue
  // order is star 1.
  EXPECT_EQ("id\n11000000002\n", ids({"--sort", "distance", "--max", "1"}));
  // Zero is a real limit that leaves the header alone, not a way of asking for no limit.
  EXPECT_EQ("id\n", ids({"--max", "0"}));
  EXPECT_EQ("id\n11000000001\n11000000002\n", ids({"--mag-limit", "12.61"}));
  // The limit is exclusive: star 1 at 12.60 passes 12.61 in the line above but not 12.6. Star 3
  // passes neither, having no magnitude to compare.
  EXPECT_EQ("id\n11000000002\n", ids({"--mag-limit", "12.6"}));
  // Even a very faint limit drops stars without a magnitude in the chosen band, so star 2, which
  // has only blue, is left out.
  EXPECT_EQ("id\n11000000001\n", ids({"--mag-limit", "20", "--band", "red"}));
  EXPECT_EQ("id\n11000000002\n", ids({"--mag-limit", "12.31", "--band", "blue"}));
  // No star at all is no failure: the header alone.
  EXPECT_EQ("id\n", ids({"--mag-limit", "0"}));
}

// The galactic coordinates of a star as the published rotation from the
// ICRS gives them (the matrix of the system's definition), degrees.
std::pair<double, double> galacticByMatrix(double raDeg, double decDeg) {
  // The rows are the galactic axes in equatorial coordinates: the direction of longitude 0, that
  // of longitude 90, and the north galactic pole. Multiplying by a unit vector therefore gives its
  // galactic components directly.
  constexpr double m[3][3] = {{-0.0548755604162154, -0.8734370902348850, -0.4838350155487132},
                              {+0.4941094278755837, -0.4448296299600112, +0.7469822444972189},
                              {-0.8676661490190047, -0.1980763734312015, +0.4559837761750669}};
  const double radPerDeg = std::acos(-1.0) / 180;
  // The star's direction as a unit vector; the arcsine at the end relies on its length being 1.
  const double v[3] = {std::cos(decDeg * radPerDeg) * std::cos(raDeg * radPerDeg),
                       std::cos(decDeg * radPerDeg) * std::sin(raDeg * radPerDeg),
                       std::sin(decDeg * radPerDeg)};
  double g[3];
  for (int i = 0; i < 3; ++i) g[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  double lon = std::atan2(g[1], g[0]) / radPerDeg;
  // atan2 gives -180 to 180, while longitudes run from 0 to 360: -30 becomes 330.
  if (lon < 0) lon += 360;
  return {lon, std::asin(g[2]) / radPerDeg};
}

// dra, ddec, glon and glat only when named; the offsets from the centre
// worked out by hand (arcseconds: the right ascension's difference times
// the cosine of the star's declination, east positive; north positive), the
// galactic coordinates against the rotation's matrix.
TEST(FindE2e, OffsetsAndGalacticColumns) {
  TempDir dir;
  writeCatalogue(dir.path(), fewStars());
  const ProgramRun plain =
      runFind({"--box", "1d", "--format", "csv", "18:36:20", "-0:30"}, dir.path());
  // Searching the whole output for the name is enough, since the default columns do not contain it
  // in any other word.
  EXPECT_EQ(std::string::npos, plain.output.find("dra")) << plain.output;
  // The offsets must not depend on the shape searched. Both shapes hold all three stars, the
  // farthest being about 2816" from the centre against a radius of 3600".
  for (const char* shape : {"--box", "--radius"}) {
    SCOPED_TRACE(shape);
    // Sorting by right ascension puts the rows of both shapes in the order of fewStars(), which
    // the loop below needs to pair them by index; a cone would otherwise come nearest first.
    const ProgramRun run = runFind({shape, "1d", "--sort", "ra", "--format", "csv", "--columns",
                                    "id,dra,ddec,glon,glat", "18:36:20", "-0:30"},
                                   dir.path());
    ASSERT_EQ(0, run.status) << run.errors;
    const auto rows = csvRows(run.output);
    ASSERT_EQ(3u, rows.size());
    // -2154 units (-21.54 arcseconds) at -1.1111 degrees; the centre's
    // right ascension; +30000 units at +0.2778 degrees.
    EXPECT_EQ("-21.536", rows[0].at("dra"));
    // Declination -1.1111 is -4000" and the centre is -1800", so the offset is -2200". The other
    // two are -1000 + 1800 = 800 and 1000 + 1800 = 2800.
    EXPECT_EQ("-2200.000", rows[0].at("ddec"));
    EXPECT_EQ("0.000", rows[1].at("dra"));
    EXPECT_EQ("800.000", rows[1].at("ddec"));
    // 30000 units are 300", and 300 times the cosine of 0.2778 degrees is 299.9965, which prints
    // as 299.996. A result of 300.000 would mean the cosine was left out.
    EXPECT_EQ("299.996", rows[2].at("dra"));
    EXPECT_EQ("2800.000", rows[2].at("ddec"));
    const std::vector<StarRecord> stars = fewStars();
    for (std::size_t i = 0; i < 3; ++i) {
      const auto [lon, lat] =
          galacticByMatrix(stars[i].ra / 360000.0, stars[i].spd / 360000.0 - 90);
      // Seven printed decimals already allow a rounding error of 0.5e-7; the tolerance leaves a
      // little more for the two ways of computing the rotation.
      EXPECT_NEAR(lon, std::stod(rows[i].at("glon")), 1.5e-7) << i;
      EXPECT_NEAR(lat, std::stod(rows[i].at("glat")), 1.5e-7) << i;
      // Counts the digits after the decimal point, so a value that is close enough but printed
      // with fewer places still fails.
      EXPECT_EQ(7u, rows[i].at("glon").size() - rows[i].at("glon").find('.') - 1);
    }
  }
}

// On a terminal the error stream ends with what was searched, and a list
// that --max cut says so; elsewhere nothing is said.
TEST(FindE2e, WhatWasSearchedOnATerminal) {
  TempDir dir;
  writeCatalogue(dir.path(), fewStars());
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string said;
  };
  // The first case gives the unit as a separate word, and its 1800" radius holds star 2 but not
  // star 1 at 2200". The second finds three rows and writes two, so the notice of the cut comes
  // before the summary. The third finds none, so --max 1 cuts nothing and no notice appears; its
  // right ascension rounds up to a full circle and must be shown as 0, not as 360 or 24h.
  const Case cases[] = {
      {{"--radius", "30", "arcmin", "18:36:20", "-0:30"},
       "id\n11000000002\n",
       "vesk-find: a cone of radius 30 arcmin around 18:36:20.000 -00:30:00.00 "
       "(279.0833333 -0.5000000 deg): 1 row\n"},
      {{"--box", "1d", "--max", "2", "279.1d", "-0.5"},
       "id\n11000000001\n11000000002\n",
       "vesk-find: --max 2 cut the rows: 2 of the 3 found are written\n"
       "vesk-find: a box of half-size 1 deg around 18:36:24.000 -00:30:00.00 "
       "(279.1000000 -0.5000000 deg): 2 rows\n"},
      {{"--radius", "5s", "--max", "1", "--degrees", "359.9999999999", "-89.99999"},
       "id\n",
       "vesk-find: a cone of radius 5 arcsec around 00:00:00.000 -89:59:59.96 "
       "(0.0000000 -89.9999900 deg): 0 rows\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> arguments = {"--format", "csv", "--columns", "id"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    Launch launch;
    launch.arguments = arguments;
    launch.directory = dir.path();
    launch.withTerminal = true;
    // Having a terminal is not enough for the summary: the error stream itself has to go there, so
    // its text is read from run.terminal and not from run.errors.
    launch.errorsToTerminal = true;
    const ProgramRun run = runProgram(launch);
    EXPECT_EQ(0, run.status) << run.terminal;
    EXPECT_EQ(c.output, run.output);
    // What follows a line of progress, which a slow run may show and then
    // blank.
    const std::size_t progress = run.terminal.rfind('\r');
    EXPECT_EQ(c.said,
              progress == std::string::npos ? run.terminal : run.terminal.substr(progress + 1));
    // The same arguments without a terminal must give the same rows and an empty error stream,
    // even where --max cut the list.
    const ProgramRun plain = runFind(arguments, dir.path());
    EXPECT_EQ(c.output, plain.output);
    EXPECT_EQ("", plain.errors);
  }
}

TEST(FindE2e, OutputReplacedWhenComplete) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), fewStars());
  writeFile(dir.file("out/old.csv"), "old\n");
  // A mode unlike the usual default, so that the check below can tell whether the replaced file
  // kept its permissions.
  ASSERT_EQ(0, ::chmod(dir.file("out/old.csv").c_str(), 0600));
  const std::vector<std::string> query = with(fewStarsQuery, {"--catalogue", dir.file("cat")});
  const ProgramRun run = runFind(with(query, {"--output", dir.file("out/old.csv")}));
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("", run.output);
  EXPECT_EQ(fewStarsCsv, readFile(dir.file("out/old.csv")));
  struct stat info {};
  ASSERT_EQ(0, ::stat(dir.file("out/old.csv").c_str(), &info));
  // The mask drops the file type bits that st_mode also carries and leaves the permission and
  // set-id bits.
  EXPECT_EQ(0600u, info.st_mode & 07777u);
  // The format from the name, and "-" for standard output.
  std::vector<std::string> text = query;
  // Elements 2 and 3 of the query are --format and csv. With them gone, only the .tsv ending can
  // choose the tabs looked for below.
  text.erase(text.begin() + 2, text.begin() + 4);  // no --format
  EXPECT_EQ(0, runFind(with(text, {"--output", dir.file("out/new.tsv")})).status);
  EXPECT_EQ("id\tra\t", readFile(dir.file("out/new.tsv")).substr(0, 6));
  EXPECT_EQ(fewStarsCsv, runFind(with(query, {"--output", "-"})).output);
  // The exact listing also shows that no temporary file stays beside the finished ones.
  EXPECT_EQ((std::vector<std::string>{"new.tsv", "old.csv"}), namesIn(dir.file("out")));
  // A device is written directly.
  EXPECT_EQ(0, runFind(with(query, {"--output", "/dev/null"})).status);
}

// Zones on removable disks: each disk asked for once, on the terminal, in
// vesk's words; without a terminal the disk is taken as present.
TEST(FindE2e, DisksAskedForOnce) {
  TempDir dir;
  // Indexed by zone, one entry to 75 zone numbers, so index 10 is zone 750. Entries left at 0 are
  // the zones this test expects no prompt for.
  std::array<std::int32_t, zoneCount> disks{};
  disks[10] = 3;  // zone 750
  disks[11] = 5;  // zone 825
  disks[12] = 3;  // zone 900
  writeCatalogue(dir.path(), fewStars(), "zones/", disks);
  // A box of 8 degrees either way spans declinations -8.5 to 7.5 and so touches zones 750, 825 and
  // 900. Disk 3 is needed for the first and the last of them with disk 5 in between, which makes
  // reading zone by zone ask for disk 3 twice.
  const std::vector<std::string> query = {"--box",     "8d", "--format", "csv",
                                          "--columns", "id", "18:36:20", "-0:30"};
  const std::string rows = "id\n11000000001\n11000000002\n12000000001\n";
  Launch launch;
  launch.arguments = query;
  launch.directory = dir.path();
  launch.withTerminal = true;
  // One ENTER for each of the two expected prompts.
  launch.terminalInput = "\n\n";
  const ProgramRun asked = runProgram(launch);
  EXPECT_EQ(0, asked.status) << asked.errors;
  EXPECT_EQ(rows, asked.output);
  // The rows are still expected in catalogue order, whatever order the disks are read in. The
  // transcript holds the prompts alone, because the error stream is not sent to the terminal here
  // and so no search summary appears.
  EXPECT_EQ(
      "Insert disk No.  3 \r\n...... and press ENTER \r\n"
      "Insert disk No.  5 \r\n...... and press ENTER \r\n",
      asked.terminal);
  const ProgramRun noTerminal = runFind(query, dir.path());
  EXPECT_EQ(0, noTerminal.status);
  EXPECT_EQ(rows, noTerminal.output);
}

// A catalogue that cannot be read: one line naming the file and the cause,
// status 1, nothing written and an older output file left as it was.
TEST(FindE2e, CatalogueErrors) {
  struct Case {
    const char* name;
    // Applied to an intact catalogue after it is written; the paths it uses are relative to the
    // scratch directory and start with cat/.
    std::function<void(const TempDir&)> damage;
    std::string want;  // after "vesk-find: ", with DIR for the catalogue directory
  };
  const std::string acc750 = "DIR/zones/zone0750.acc";
  const Case cases[] = {
      {"no vesk.cfg", [](const TempDir& d) { std::filesystem::remove(d.file("cat/vesk.cfg")); },
       "no vesk.cfg in DIR"},
      {"no directory", [](const TempDir& d) { std::filesystem::remove_all(d.file("cat")); },
       "DIR: no such directory"},
      {"empty vesk.cfg", [](const TempDir& d) { writeFile(d.file("cat/vesk.cfg"), ""); },
       "DIR/vesk.cfg: holds no catalogue directory"},
      {"no directory value",
       [](const TempDir& d) { writeFile(d.file("cat/vesk.cfg"), ",\n0 zone0750.acc\n"); },
       "DIR/vesk.cfg: the catalogue directory on its first line is empty (write it in quotes: "
       "'zones/')"},
      {"directory too long",
       [](const TempDir& d) {
         // 69 letters and the slash make 70 characters, which is the count in the message; the
         // slash is included, the quotes are not.
         writeFile(d.file("cat/vesk.cfg"), "'" + std::string(69, 'z') + "/'\n0 zone0750.acc\n");
       },
       "DIR/vesk.cfg: the catalogue directory has 70 characters; vesk takes at most 68"},
      {"only the directory",
       [](const TempDir& d) { writeFile(d.file("cat/vesk.cfg"), "'zones/'"); },
       "DIR/vesk.cfg: no entry for zone0750.acc"},
      {"no entry",
       [](const TempDir& d) {
         writeFile(d.file("cat/vesk.cfg"), "'zones/'\n0 zone0825.acc\n0 zone0900.acc\n");
       },
       "DIR/vesk.cfg: no entry for zone0750.acc"},
      {"bad disk number",
       [](const TempDir& d) {
         // Entries are counted after the directory line, so the file's third line is entry 2.
         writeFile(d.file("cat/vesk.cfg"), "'zones/'\n0 zone0825.acc\nx zone0750.acc\n");
       },
       "DIR/vesk.cfg: entry 2 is not a disk number and a file name"},
      {"no accelerator file",
       [](const TempDir& d) { std::filesystem::remove(d.file("cat/zones/zone0750.acc")); },
       "DIR/zones/zone0750.acc: cannot be opened (No such file or directory)"},
      {"bad table line",
       [](const TempDir& d) {
         std::string table = readFile(d.file("cat/zones/zone0750.acc"));
         table.replace(2 * 30 + 10, 3, "a b");
         writeFile(d.file("cat/zones/zone0750.acc"), table);
       },
       "DIR/zones/zone0750.acc: line 3 is not two numbers"},
      {"short table",
       [](const TempDir& d) {
         writeFile(d.file("cat/zones/zone0750.acc"),
                   readFile(d.file("cat/zones/zone0750.acc")).substr(0, 50 * 30));
       },
       "DIR/zones/zone0750.acc: ends at line 51, before its 96 lines"},
      {"no star file",
       [](const TempDir& d) { std::filesystem::remove(d.file("cat/zones/zone0825.cat")); },
       "DIR/zones/zone0825.cat: cannot be opened (No such file or directory)"},
      {"short star file",
       [](const TempDir& d) {
         // A star record is 12 bytes, three 32-bit numbers. One record and 5 bytes of the next
         // remain, and the partial one must not count; the table needs 2 because stars 1 and 2
         // both lie in zone 825.
         writeFile(d.file("cat/zones/zone0825.cat"),
                   readFile(d.file("cat/zones/zone0825.cat")).substr(0, 12 + 5));
       },
       "DIR/zones/zone0825.cat: shorter than its table (1 record, the table needs 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeCatalogue(dir.file("cat"), fewStars());
    // out/ lies beside cat/, not in it, so the old file is still there after the case that removes
    // the whole catalogue directory.
    writeFile(dir.file("out/table.csv"), "old\n");
    c.damage(dir);
    std::string want = "vesk-find: " + c.want + "\n";
    // The scratch folder's own name may hold "DIR": the search goes on
    // after each replacement.
    for (std::size_t at = 0; (at = want.find("DIR", at)) != std::string::npos;) {
      want.replace(at, 3, dir.file("cat"));
      at += dir.file("cat").size();
    }
    // A box of declinations -14 to -2 touches zones 750 and 825.
    const ProgramRun run = runFind({"--box", "6d", "--catalogue", dir.file("cat"), "--output",
                                    dir.file("out/table.csv"), "18:36:20", "-8"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(want, run.errors);
    EXPECT_EQ("", run.output);
    // The old file must be the only one: a partly written output left beside it would show up
    // here.
    EXPECT_EQ(std::vector<std::string>{"table.csv"}, namesIn(dir.file("out")));
    EXPECT_EQ("old\n", readFile(dir.file("out/table.csv")));
  }
}

TEST(FindE2e, NoCatalogueInTheWorkingDirectory) {
  TempDir dir;
  // The scratch directory is empty and no catalogue is named, so the message adds how to name one,
  // unlike the "no vesk.cfg in DIR" of a directory given by --catalogue.
  const ProgramRun run = runFind({"--radius", "1d", "1h", "2"}, dir.path());
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(
      "vesk-find: no vesk.cfg in the working directory (name the catalogue's directory with "
      "--catalogue DIR or VESK_CATALOGUE)\n",
      run.errors);
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Bad options and values, and an output that would replace a file of the
// catalogue: status 2, two lines, nothing written.
TEST(FindE2e, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;  // OUT for the output name, DIR for the catalogue
    std::string want;
  };
  // The cases that aim at catalogue files give --format csv, since .cfg, .cat and .lut are not
  // known endings and would otherwise be refused for that. The path through zones/../zones checks
  // that the file is recognised however its path is spelled.
  const Case cases[] = {
      {{"--box", "1d", "--output", "DIR/out.json", "1h", "2"},
       "vesk-find: --output: 'DIR/out.json' ends in an extension vesk-find does not write (end it "
       "in .txt, .csv, .tsv, .ecsv, .vot, .votable, .xml, .fits, .fit, .fts, each with .gz after "
       "it or not, or give --format)\n"},
      {{"--box", "1d", "--output", "DIR/out.json.gz", "1h", "2"},
       "vesk-find: --output: 'DIR/out.json.gz' ends in an extension vesk-find does not write (end "
       "it in .txt, .csv, .tsv, .ecsv, .vot, .votable, .xml, .fits, .fit, .fts, each with .gz "
       "after it or not, or give --format)\n"},
      {{"--radius", "30x", "1h", "2", "--output", "OUT"},
       "vesk-find: --radius: '30x' is not an angle (write 30m, 0.5d or 45s)\n"},
      {{"--box", "1d", "25h", "2", "--output", "OUT"},
       "vesk-find: RA: '25h' is out of range (0h <= RA < 24h, minutes and seconds below 60)\n"},
      {{"--box", "1d", "--format", "csv", "--output", "DIR/vesk.cfg", "1h", "2"},
       "vesk-find: --output: 'DIR/vesk.cfg' is a file of the catalogue\n"},
      {{"--box", "1d", "--format", "csv", "--output", "DIR/zones/../zones/zone0825.cat", "1h", "2"},
       "vesk-find: --output: 'DIR/zones/../zones/zone0825.cat' is a file of the catalogue\n"},
      {{"--box", "1d", "--format", "csv", "--output", "DIR/zones/zone1725.lut", "1h", "2"},
       "vesk-find: --output: 'DIR/zones/zone1725.lut' is a file of the catalogue\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeCatalogue(dir.file("cat"), fewStars());
    // Made beforehand so that listing it later finds an empty directory rather than none at all.
    std::filesystem::create_directories(dir.file("out"));
    // Taken before the run, since some cases name an output inside the catalogue; the names and
    // the text of vesk.cfg are compared again afterwards.
    const std::vector<std::string> before = namesIn(dir.file("cat/zones"));
    const std::string cfg = readFile(dir.file("cat/vesk.cfg"));
    std::vector<std::string> arguments{"--catalogue", dir.file("cat")};
    // A copy, because the placeholders are filled in on it while the table of cases stays
    // constant.
    for (std::string argument : c.arguments) {
      if (argument == "OUT") argument = dir.file("out/table.csv");
      // OUT stands for a whole argument, but DIR is only the start of one: DIR/vesk.cfg keeps its
      // /vesk.cfg.
      if (argument.starts_with("DIR")) argument.replace(0, 3, dir.file("cat"));
      arguments.push_back(argument);
    }
    std::string want = c.want;
    // The scratch folder's own name may hold "DIR": the search goes on
    // after each replacement.
    for (std::size_t at = 0; (at = want.find("DIR", at)) != std::string::npos;) {
      want.replace(at, 3, dir.file("cat"));
      at += dir.file("cat").size();
    }
    // Traces the filled-in message, as these cases have no name of their own.
    SCOPED_TRACE(want);
    const ProgramRun run = runFind(arguments);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(want + tryHelp, run.errors);
    EXPECT_EQ("", run.output);
    EXPECT_TRUE(namesIn(dir.file("out")).empty());
    EXPECT_EQ(before, namesIn(dir.file("cat/zones")));
    EXPECT_EQ(cfg, readFile(dir.file("cat/vesk.cfg")));
  }
}

TEST(FindE2e, OutputThatCannotBeWritten) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), fewStars());
  // The directory no/ is never made, and the program is expected to report that rather than create
  // it. This is a failure of the run, so the status is 1 and the help hint is absent.
  const ProgramRun missing = runFind(
      with(fewStarsQuery, {"--catalogue", dir.file("cat"), "--output", dir.file("no/table.csv")}));
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("vesk-find: " + dir.file("no/table.csv") +
                ": cannot be written (No such file or directory)\n",
            missing.errors);
  // On Linux /dev/full opens normally and fails writes with ENOSPC, so this reaches the error
  // check on writing or flushing, not the one on opening.
  const ProgramRun full =
      runFind(with(fewStarsQuery, {"--catalogue", dir.file("cat"), "--output", "/dev/full"}));
  EXPECT_EQ(1, full.status);
  EXPECT_EQ("vesk-find: /dev/full: cannot be written (No space left on device)\n", full.errors);
}

TEST(FindE2e, HelpAndVersion) {
  const ProgramRun version = runFind({"--version"});
  EXPECT_EQ(0, version.status);
  // The version is spelled out here and has to be changed together with the program's.
  EXPECT_EQ("vesk-find 1.3\n", version.output);
  const ProgramRun help = runFind({"--help"});
  EXPECT_EQ(0, help.status);
  // Only the first words are compared, so the list of options can grow without touching this test.
  EXPECT_TRUE(help.output.starts_with("Usage: vesk-find [OPTIONS] RA DEC"));
  EXPECT_EQ("", help.errors);
}

}  // namespace
}  // namespace vesk::findtest
