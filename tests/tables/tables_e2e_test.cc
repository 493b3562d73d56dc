// The tables people hand us, through vesk-mkcat and vesk-find as a user runs
// them: an archive's export read by its column names (the trap of columns
// taken by position among the cases), a catalogue service's TSV, every
// format and its gzip form, standard input; each catalogue queried with
// vesk-find, which must list the stars at the positions the input gave, and
// one target list in every format giving the same cross-match.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch.h"
#include "tests/support/table_files.h"

namespace vesk::test {
namespace {

// Both paths are macros that the build must define. They are also pasted unquoted into shell
// command lines below, so they must not contain spaces.
const std::string mkcatBinary = VESK_MKCAT_BINARY;
const std::string findBinary = VESK_FIND_BINARY;

ProgramOutcome run(const std::string& program, std::vector<std::string> arguments,
                   const std::string& directory) {
  ProgramLaunch launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.directory = directory;
  // Taken out of the program's environment, so that a catalogue set in the tester's own shell
  // cannot stand in for the one a test names.
  launch.unset = {"VESK_CATALOGUE"};
  return runProgram(launch);
}

// A shell command line in directory, for standard input from a file.
ProgramOutcome shell(const std::string& command, const std::string& directory) {
  return run("/bin/sh", {"-c", command}, directory);
}

// Two stars as an archive lists them, and as vesk-find lists them back.
struct Star {
  const char* ra;
  const char* dec;
  const char* blue;
  const char* red;
  // Positions come back with seven decimals and magnitudes with one; a missing magnitude is an
  // empty field, which is why the second star's line ends in a comma.
  const char* listed;  // vesk-find's ra,dec,mag_blue,mag_red
};
// The values are picked to expose mix-ups: blue and red differ, one declination is negative, one
// red magnitude is missing. Both right ascensions are also short in hours, 10.5 / 15 = 0.7 and
// 200.25 / 15 = 13.35, which the sexagesimal and hour inputs below rely on.
const Star stars[] = {
    {"10.5", "1.25", "5.5", "5.0", "10.5000000,1.2500000,5.5,5.0"},
    {"200.25", "-45.5", "7.0", "", "200.2500000,-45.5000000,7.0,"},
};

// What vesk-find lists within an arcsecond of each star, one line each.
std::string listedAround(const std::string& catalogue, const std::string& directory) {
  std::string listed;
  for (const Star& star : stars) {
    // The "--" ends the options, so that a declination such as -45.5 is read as a position and not
    // as an option. The radius of 1s leaves no room for a star stored at a wrong place.
    const ProgramOutcome found =
        run(findBinary,
            {"--catalogue", catalogue, "--degrees", "--radius", "1s", "--format", "csv",
             "--columns", "ra,dec,mag_blue,mag_red", "--", star.ra, star.dec},
            directory);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value; a failed query
    // is reported and the listing goes on.
    EXPECT_EQ(0, found.status) << found.errors;
    // Drops the column header line of each query. Output without a newline is kept whole, as npos
    // + 1 wraps to 0, so it still shows up in the comparison.
    listed += found.output.substr(found.output.find('\n') + 1);
  }
  return listed;
}

// What listedAround must give for a correct catalogue: the same stars in the same order, each
// ended by a newline.
std::string listedStars() {
  std::string listed;
  for (const Star& star : stars) listed += std::string(star.listed) + "\n";
  return listed;
}

// The columns by their names in every order an archive gives them, never by
// position: an id first would have been the right ascension, red before blue
// swapped the magnitudes.
TEST(MkcatTables, AnArchiveExportReadByItsColumnNames) {
  struct Case {
    const char* file;
    std::string header;
    std::vector<int> order;  // the fields of each row: 0 ra, 1 dec, 2 blue, 3 red, 4 an id
    const char* columns;     // the error stream's line of the columns chosen
  };
  // Each header uses another naming style and another order, and the order list has to match its
  // header by hand. In b.csv, {0, 1, 3, 2} writes the first star as 10.5,1.25,5.0,5.5, red before
  // blue as the header says.
  const Case cases[] = {
      {"a.csv",
       "id,ra,dec,Bmag,Rmag",
       {4, 0, 1, 2, 3},
       "ra field 2 (ra), dec field 3 (dec), blue field 4 (Bmag), red field 5 (Rmag)"},
      {"b.csv",
       "RAJ2000,DEJ2000,Rmag,Bmag",
       {0, 1, 3, 2},
       "ra field 1 (RAJ2000), dec field 2 (DEJ2000), blue field 4 (Bmag), red field 3 (Rmag)"},
      {"c.csv",
       "HIP;mag_red;mag_blue;DEdeg;RAdeg",
       {4, 3, 2, 1, 0},
       "ra field 5 (RAdeg), dec field 4 (DEdeg), blue field 3 (mag_blue), red field 2 (mag_red)"},
      {"d.tsv",
       "_RAJ2000\t_DEJ2000\tB\tR\tname",
       {0, 1, 2, 3, 4},
       "ra field 1 (_RAJ2000), dec field 2 (_DEJ2000), blue field 3 (B), red field 4 (R)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ScratchDir dir;
    // Derived from the header, so the rows always use the same delimiter as the header line. A
    // comma is the fallback when neither a semicolon nor a tab is there.
    const char delimiter = c.header.find(';') != std::string::npos    ? ';'
                           : c.header.find('\t') != std::string::npos ? '\t'
                                                                      : ',';
    std::string text = c.header + "\n";
    int id = 1;
    for (const Star& star : stars) {
      // Indexed by the numbers in order, so these values must stay in the sequence ra, dec, blue,
      // red, id. The ids are 1001 and 1002, far outside any right ascension or magnitude used
      // here.
      const std::string values[] = {star.ra, star.dec, star.blue, star.red,
                                    std::to_string(1000 + id++)};
      for (std::size_t i = 0; i < c.order.size(); ++i) {
        if (i > 0) text += delimiter;
        text += values[c.order[i]];
      }
      text += "\n";
    }
    dir.write(c.file, text);
    const ProgramOutcome built = run(mkcatBinary, {"-o", "cat", c.file}, dir.path());
    ASSERT_EQ(0, built.status) << built.errors;
    const std::string first = c.header.substr(0, c.header.find_first_of(",;\t"));
    // The whole error stream is compared, so a further warning would fail the case as well. The
    // name quoted is that of the first field, whatever it holds: "id" for a.csv, "HIP" for c.csv.
    EXPECT_EQ(std::string(c.file) + ":1: taken as the header line, since field 1, '" + first +
                  "', is not a number (--header no reads it as a star)\n" + c.file +
                  ":1: the stars' columns: " + c.columns + ", by their names\n",
              built.errors);
    // The message above only says which columns were chosen; this shows that their values were
    // used. Swapped magnitudes would list the first star with 5.0,5.5 instead of 5.5,5.0.
    EXPECT_EQ(listedStars(), listedAround("cat", dir.path()));
  }
}

TEST(MkcatTables, AHeaderWhoseColumnsCannotBeFound) {
  ScratchDir dir;
  struct Case {
    std::string header;
    std::string error;
  };
  // Three ways to fail: no right ascension, two candidates for one magnitude, and no blue
  // magnitude. Two candidates are refused rather than settled by taking the first. A single letter
  // counts by its case: B is found in d.tsv above, b is not found here.
  const Case cases[] = {
      {"x,y,V,I",
       "no column is the right ascension by its UCD or its name (the columns: x, y, V, I; name "
       "it with --columns ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN)"},
      {"ra,dec,Bmag,bmag,Rmag",
       "two columns could be the blue magnitude: Bmag, bmag (name it with --columns "
       "ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN)"},
      {"ra,dec,b,r",
       "no column is the blue magnitude by its UCD or its name (the columns: ra, dec, b, r; name "
       "it with --columns ra=COLUMN,dec=COLUMN,blue=COLUMN,red=COLUMN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    dir.write("in.csv", c.header + "\n10,1,5,5,5\n");
    const ProgramOutcome built = run(mkcatBinary, {"-o", "cat", "in.csv"}, dir.path());
    EXPECT_EQ(1, built.status);
    EXPECT_EQ("in.csv:1: taken as the header line, since field 1, '" +
                  c.header.substr(0, c.header.find(',')) +
                  "', is not a number (--header no reads it as a star)\nvesk-mkcat: in.csv:1: " +
                  c.error + "\n",
              built.errors);
    // The directory is shared by all cases, so this also shows that no earlier case left a
    // catalogue behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("cat")));
  }
  // By number, with a header line: the columns as given.
  dir.write("in.csv", "x,y,V,I\n10.5,1.25,5.5,5.0\n");
  // The same header that was refused in the first case above: with the columns given by number,
  // its names no longer have to be recognised.
  const ProgramOutcome numbered =
      run(mkcatBinary, {"-o", "cat", "--columns", "ra=1,dec=2,blue=3,red=4", "in.csv"}, dir.path());
  EXPECT_EQ(0, numbered.status) << numbered.errors;
}

// A catalogue service's TSV: comments, a header line, a units line and a
// line of dashes; sexagesimal positions, hours for the right ascension; a
// magnitude missing as "--".
TEST(MkcatTables, ACatalogueServicesTsvWithUnitsAndDashes) {
  ScratchDir dir;
  // The stars of the table above in another notation: 00 42 00 is 0.7 h, times 15 gives 10.5
  // degrees; 13 21 00 is 13.35 h, giving 200.25; -45 30 00 is -45.5. The UCDs stand only in the
  // comment lines and only for the positions, so the magnitudes have to be found by name.
  dir.write("export.tsv",
            "#\n#Column\tRAJ2000\t(A11)\tRight ascension (J2000)\t[ucd=pos.eq.ra;meta.main]\n"
            "#Column\tDEJ2000\t(A11)\tDeclination (J2000)\t[ucd=pos.eq.dec;meta.main]\n"
            "RAJ2000\tDEJ2000\tBmag\tRmag\n"
            "\"h:m:s\"\t\"d:m:s\"\tmag\tmag\n"
            "-----------\t-----------\t-----\t-----\n"
            "00 42 00.0\t+01 15 00\t5.5\t5.0\n"
            "13 21 00.0\t-45 30 00\t7.0\t--\n");
  const ProgramOutcome built = run(mkcatBinary, {"-o", "cat", "export.tsv"}, dir.path());
  ASSERT_EQ(0, built.status) << built.errors;
  EXPECT_EQ(
      "export.tsv: line 5: the columns' units (h:m:s, d:m:s, mag, mag) and line 6, dashes, under "
      "the header line, passed over\n"
      "export.tsv:4: taken as the header line, since field 1, 'RAJ2000', is not a number (--header "
      "no reads it as a star)\n"
      "export.tsv:4: the stars' columns: ra field 1 (RAJ2000) by its UCD pos.eq.ra;meta.main, dec "
      "field 2 (DEJ2000) by its UCD pos.eq.dec;meta.main, blue field 3 (Bmag) by its name, red "
      "field 4 (Rmag) by its name\n",
      built.errors);
  // The "--" must come back as an empty red field, not as a number or a dropped star.
  EXPECT_EQ(listedStars(), listedAround("cat", dir.path()));
}

// The same stars in every format, gzip-compressed or not, from a file or
// from standard input: the same catalogue, byte for byte.
TEST(MkcatTables, EveryFormatGivesTheSameCatalogue) {
  ScratchDir dir;
  // The writers for VOTable and ECSV take a table by columns, so the stars are turned into one
  // list per column; entry k of each list belongs to star k.
  std::vector<std::string> ra, dec, blue, red;
  for (const Star& star : stars) {
    ra.push_back(star.ra);
    dec.push_back(star.dec);
    blue.push_back(star.blue);
    red.push_back(star.red);
  }
  std::string csv = "ra,dec,Bmag,Rmag\n";
  for (const Star& star : stars) {
    csv += std::string(star.ra) + "," + star.dec + "," + star.blue + "," + star.red + "\n";
  }
  dir.write("stars.csv", csv);
  dir.write("stars.csv.gz", gzipped(csv));
  // The positions carry UCDs and the magnitudes only names, so both ways of finding a column are
  // used in one file.
  const std::vector<VotableField> fields = {
      {"RA_ICRS", "double", "", "deg", "pos.eq.ra;meta.main", ra},
      {"DE_ICRS", "double", "", "deg", "pos.eq.dec;meta.main", dec},
      {"Bmag", "float", "", "mag", "", blue},
      {"Rmag", "float", "", "mag", "", red}};
  dir.write("stars.vot", votableFile(fields, VotableEncoding::tabledata));
  dir.write("binary.vot", votableFile(fields, VotableEncoding::binary));
  dir.write("binary2.vot.gz", gzipped(votableFile(fields, VotableEncoding::binary2)));
  dir.write("stars.ecsv", ecsvFile({{"ra", "float64", "deg", ra},
                                    {"dec", "float64", "deg", dec},
                                    {"Bmag", "float32", "mag", blue},
                                    {"Rmag", "float32", "mag", red}}));
  // A FITS floating-point column has no empty text to mark a missing value; NaN stands for it,
  // here for the second star's red magnitude.
  const double nan = std::nan("");
  const std::string fits = fitsFile({{"RA", 'D', 0, "deg", {10.5, 200.25}, {}},
                                     {"DEC", 'D', 0, "deg", {1.25, -45.5}, {}},
                                     {"BMAG", 'E', 0, "mag", {5.5, 7.0}, {}},
                                     {"RMAG", 'E', 0, "mag", {5.0, nan}, {}}});
  dir.write("stars.fits", fits);
  dir.write("stars.fits.gz", gzipped(fits));

  ASSERT_EQ(0, run(mkcatBinary, {"-o", "csv", "stars.csv"}, dir.path()).status);
  const std::string want =
      readFile(dir.file("csv/zones/zone0900.cat")) + readFile(dir.file("csv/zones/zone0225.cat"));
  // The CSV catalogue is the reference for the runs below, so it is first checked against the
  // known listing: formats that merely agree could all be wrong together.
  EXPECT_EQ(listedStars(), listedAround("csv", dir.path()));
  // No command names a format. Those that read "-" have no file name to go by either, so the
  // format and the gzip layer must be told from the bytes themselves.
  const std::vector<std::string> commands = {
      "vesk-mkcat -o out stars.csv.gz",   "vesk-mkcat -o out stars.vot",
      "vesk-mkcat -o out binary.vot",     "vesk-mkcat -o out binary2.vot.gz",
      "vesk-mkcat -o out stars.ecsv",     "vesk-mkcat -o out stars.fits",
      "vesk-mkcat -o out stars.fits.gz",  "vesk-mkcat -o out - < stars.csv.gz",
      "vesk-mkcat -o out - < stars.fits", "vesk-mkcat -o out - < binary2.vot.gz",
      "vesk-mkcat -o out - < stars.ecsv"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // Without this a later command would meet the catalogue of the one before, and its files could
    // be compared in place of new ones.
    std::filesystem::remove_all(dir.file("out"));
    // The first 10 characters are the name vesk-mkcat, there to make the trace readable; the path
    // of the binary under test replaces them. A command must begin with exactly that name.
    const ProgramOutcome built = shell(mkcatBinary + command.substr(10), dir.path());
    ASSERT_EQ(0, built.status) << built.errors;
    EXPECT_EQ(want, readFile(dir.file("out/zones/zone0900.cat")) +
                        readFile(dir.file("out/zones/zone0225.cat")));
  }
}

// One list of targets in every format, from a file or standard input: the
// same cross-match, byte for byte; positions in hours with --ra-unit h or
// their column's unit.
TEST(FindTargetTables, EveryFormatGivesTheSameCrossMatch) {
  ScratchDir dir;
  std::string csv = "ra,dec,Bmag,Rmag\n";
  for (const Star& star : stars) {
    csv += std::string(star.ra) + "," + star.dec + "," + star.blue + "," + star.red + "\n";
  }
  dir.write("stars.csv", csv);
  ASSERT_EQ(0, run(mkcatBinary, {"-o", "cat", "stars.csv"}, dir.path()).status);

  // The second name holds a comma and quotes, so it survives only if each format's own quoting is
  // undone on reading and the CSV quoting is done again on output.
  const std::vector<std::string> name = {"first", "second, \"quoted\""};
  const std::vector<std::string> ra = {"10.5", "200.25"};
  const std::vector<std::string> dec = {"1.25", "-45.5"};
  // The same positions in hours: 0.7 * 15 = 10.5 and 13.35 * 15 = 200.25.
  const std::vector<std::string> hours = {"0.7", "13.35"};
  const std::vector<std::string> radius = {"2", "0.5"};
  dir.write("t.csv",
            "name,ra,dec,r\nfirst,10.5,1.25,2\n\"second, \"\"quoted\"\"\",200.25,-45.5,0.5\n");
  // Here the units line gives the radius its arcseconds, so no --radius-unit is needed. The right
  // ascensions are sexagesimal hours, once with spaces and once with colons, under a column marked
  // deg. The quotes in the name are plain text, not doubled as in the CSV.
  dir.write("t.tsv",
            "name\tRAJ2000\tDEJ2000\tr\n\tdeg\tdeg\tarcsec\n----\t----\t----\t----\n"
            "first\t00 42 00\t+01 15 00\t2\nsecond, \"quoted\"\t13:21:00\t-45:30:00\t0.5\n");
  dir.write("semi.csv",
            "name;alpha;delta;r\nfirst;10.5;1.25;2\n\"second, \"\"quoted\"\"\";200.25;-45.5;0.5\n");
  dir.write("t.csv.gz", gzipped(readFile(dir.file("t.csv"))));
  const std::vector<VotableField> fields = {
      {"name", "char", "*", "", "", name},
      {"ra", "double", "", "deg", "pos.eq.ra;meta.main", ra},
      {"dec", "double", "", "deg", "pos.eq.dec;meta.main", dec},
      {"r", "double", "", "arcsec", "", radius}};
  dir.write("t.vot", votableFile(fields, VotableEncoding::tabledata));
  dir.write("b.vot", votableFile(fields, VotableEncoding::binary));
  dir.write("b2.vot", votableFile(fields, VotableEncoding::binary2));
  // The only list whose right ascension column itself says hours; it has to match without
  // --ra-unit.
  dir.write("t.ecsv", ecsvFile({{"name", "string", "", name},
                                {"ra", "float64", "h", hours},
                                {"dec", "float64", "deg", dec},
                                {"r", "float64", "arcsec", radius}}));
  // The name column is 20 characters wide and the second name has 16, so the fill after it must
  // not reach the output. Text columns use the last list, numeric ones the list before it.
  const std::string fits = fitsFile({{"name", 'A', 20, "", {}, name},
                                     {"ra", 'D', 0, "deg", {10.5, 200.25}, {}},
                                     {"dec", 'D', 0, "deg", {1.25, -45.5}, {}},
                                     {"r", 'D', 0, "arcsec", {2, 0.5}, {}}});
  dir.write("t.fits", fits);
  dir.write("t.fits.gz", gzipped(fits));
  // Hours with nothing in the file to say so: read properly only with --ra-unit h, and used again
  // below without it.
  dir.write("h.csv",
            "name,ra,dec,r\nfirst,0.7,1.25,2\n\"second, \"\"quoted\"\"\",13.35,-45.5,0.5\n");

  // Appended to each command line, hence the leading space. The input's own columns are left out
  // because their names and notation differ between the lists, which would spoil the comparison.
  const std::string query =
      " --catalogue cat --radius-column r --name-column name --format csv --target-columns none"
      " --columns target,target_name,target_ra,target_dec,ra,dec,dist";
  const ProgramOutcome plain =
      shell(findBinary + " --targets t.csv --radius-unit s" + query, dir.path());
  ASSERT_EQ(0, plain.status) << plain.errors;
  EXPECT_EQ(
      "target,target_name,target_ra,target_dec,ra,dec,dist\n"
      "1,first,10.5000000,1.2500000,10.5000000,1.2500000,0.000\n"
      "2,\"second, \"\"quoted\"\"\",200.2500000,-45.5000000,200.2500000,-45.5000000,0.000\n",
      plain.output);
  // --radius-unit s is given just where the r column has no unit of its own. FITS on standard
  // input is tried both with its format named and with it left to be recognised.
  const std::vector<std::string> lists = {
      "--targets t.tsv",
      "--targets semi.csv --radius-unit s",
      "--targets t.csv.gz --radius-unit s",
      "--targets t.vot",
      "--targets b.vot",
      "--targets b2.vot",
      "--targets t.ecsv",
      "--targets t.fits",
      "--targets t.fits.gz",
      "--targets - --targets-format fits < t.fits",
      "--targets - < t.fits.gz",
      "--targets - < b2.vot",
      "--targets h.csv --ra-unit h --radius-unit s",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    // The query may follow a redirection such as "< t.fits": the shell takes the redirection out
    // and passes the words after it as arguments.
    const ProgramOutcome matched = shell(findBinary + " " + list + query, dir.path());
    EXPECT_EQ(0, matched.status) << matched.errors;
    EXPECT_EQ(plain.output, matched.output);
  }
  // Hours taken for degrees: the warning names --ra-unit h.
  const ProgramOutcome below =
      shell(findBinary + " --targets h.csv --radius-unit s" + query, dir.path());
  EXPECT_EQ(
      "vesk-find: h.csv: every right ascension is below 24, read as degrees: if they are "
      "hours, give --ra-unit h\n",
      below.errors);
  // A radius without a unit: refused before the matching, status 2.
  const ProgramOutcome unitless = shell(findBinary + " --targets t.csv" + query, dir.path());
  EXPECT_EQ(2, unitless.status);
  EXPECT_EQ(
      "vesk-find: t.csv: line 2, column r: '2' is a radius without a unit (write 5s, 5m or "
      "5d, or give --radius-unit s, m or d)\n",
      unitless.errors);
  EXPECT_EQ("", unitless.output);
}

}  // namespace
}  // namespace vesk::test
