// vesk-find --targets as a user runs it: the table of a cross-match against
// the single cone searches of its targets, tables worked out by hand, disks,
// and every way a cross-match is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

const std::string tryHelp = "Try 'vesk-find --help'.\n";

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A target of the list below, and the same position and radius as a single
// search takes them on the command line.
struct ListedTarget {
  const char* ra;  // the list's cells
  const char* dec;
  const char* radius;
  const char* raArgument;  // the command line's
  const char* radiusArgument;
};

// On the poles, on zone and bin boundaries, at right ascension 0, twice
// the same, and one with no star.
const ListedTarget listedTargets[] = {
    {"0", "90", "1d", "0d", "1d"},
    {"6:00", "-90", "2.5d", "6:00", "2.5d"},
    {"200.5", "89.5", "3600", "200.5d", "3600s"},
    {"0", "0", "15m", "0d", "15m"},
    {"359.99", "0.01", "6m", "359.99d", "6m"},
    {"23:59:59.9", "52.5", "20m", "23:59:59.9", "20m"},
    {"0.0001d", "52.5", "1200", "0.0001d", "1200s"},
    {"7.5", "-7.5", "12m", "7.5d", "12m"},
    {"0:15", "-7:30", "4d", "0:15", "4d"},
    {"180", "-82.5", "0.5d", "180d", "0.5d"},
    {"356.25", "30", "36", "356.25d", "36s"},
    {"356.25", "30", "36", "356.25d", "36s"},
    {"100", "20", "1", "100d", "1s"},
    {"359.5", "+7:30", "2d", "359.5d", "2d"},
    {"12h", "0", "10d", "12:00", "10d"},
};

std::vector<StarRecord> crowdedStars() {
  std::mt19937 random(23);
  std::uniform_int_distribution<std::int32_t> anyRa(0, fullCircle - 1), anySpd(0, northPole);
  std::uniform_int_distribution<std::int32_t> magWord(0, 999999);
  std::vector<StarRecord> stars;
  for (int i = 0; i < 3000; ++i) stars.push_back({anyRa(random), anySpd(random), magWord(random)});
  const auto around = [&](double raDeg, double decDeg, double spreadDeg, int count) {
    std::uniform_real_distribution<double> offset(-spreadDeg, spreadDeg);
    for (int i = 0; i < count; ++i) {
      const double spd = std::clamp(decDeg + 90 + offset(random), 0.0, 180.0);
      const double ra = std::fmod(raDeg + offset(random) + 360, 360);
      stars.push_back({static_cast<std::int32_t>(ra * 360000),
                       static_cast<std::int32_t>(spd * 360000), magWord(random)});
    }
  };
  around(0, 90, 4, 1000);
  around(0, -90, 4, 1000);
  around(0, 0, 0.5, 500);
  around(0, 52.5, 0.5, 500);
  around(7.5, -7.5, 0.5, 500);
  around(180, -82.5, 0.6, 500);
  around(356.25, 30, 0.02, 300);
  for (const std::int32_t spd : {0, 1, northPole - 1, northPole}) {
    stars.push_back({0, spd, 123123});
    stars.push_back({fullCircle - 1, spd, 123123});
  }
  return stars;
}

// The cross-match equals the single cone searches of its targets, row for
// row, and does not change with the number of threads.
TEST(CrossMatchE2e, TheUnionOfTheConeSearchesOfItsTargets) {
  TempDir dir;
  writeCatalogue(dir.path(), crowdedStars());
  std::string list = "name,ra,dec,r\n";
  for (const ListedTarget& t : listedTargets) {
    list += std::string("x,") + t.ra + "," + t.dec + "," + t.radius + "\n";
  }
  writeFile(dir.file("targets.csv"), list);
  const std::vector<std::string> query = {
      "--targets",     "targets.csv", "--radius-column",  "r",
      "--radius-unit", "s",           "--target-columns", "none",
      "--format",      "csv",         "--columns",        "target,id,dist,pa"};
  const ProgramRun one = runFind(with(query, {"--threads", "1"}), dir.path());
  ASSERT_EQ(0, one.status) << one.errors;
  EXPECT_EQ("", one.errors);
  for (const char* threads : {"4", "13"}) {
    EXPECT_EQ(one.output, runFind(with(query, {"--threads", threads}), dir.path()).output)
        << threads;
  }
  std::vector<std::string> rows = linesOf(one.output);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ("target,id,dist,pa", rows.front());
  std::size_t next = 1;
  std::size_t pairs = 0;
  for (std::size_t t = 0; t < std::size(listedTargets); ++t) {
    const ListedTarget& target = listedTargets[t];
    SCOPED_TRACE(std::string(target.raArgument) + " " + target.dec);
    const ProgramRun cone = runFind({"--radius", target.radiusArgument, "--format", "csv",
                                     "--columns", "id,dist,pa", target.raArgument, target.dec},
                                    dir.path());
    ASSERT_EQ(0, cone.status) << cone.errors;
    const std::vector<std::string> coneRows = linesOf(cone.output);
    for (std::size_t i = 1; i < coneRows.size(); ++i, ++next) {
      ASSERT_LT(next, rows.size());
      EXPECT_EQ(std::to_string(t + 1) + "," + coneRows[i], rows[next]);
    }
    pairs += coneRows.size() - 1;
  }
  EXPECT_EQ(rows.size(), next);
  EXPECT_GT(pairs, 2000u);
}

// Three stars at round positions: star 1 at 279, 0; star 2 9 arcseconds
// north of it; star 3 at 279.5, -1.
std::vector<StarRecord> roundStars() {
  return {{100440000, 32400000, 131123}, {100440000, 32400900, 123000}, {100620000, 32040000, 0}};
}

TEST(CrossMatchE2e, ATableWorkedOutByHand) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.csv"), "ra,dec,name\n279,0,A\n279.5,-1,\"B, the second\"\n100,50,empty\n");
  const std::vector<std::string> query = {
      "--targets",        "t.csv",
      "--name-column",    "name",
      "--target-columns", "none",
      "--format",         "csv",
      "--columns",        "target,target_name,target_ra,target_dec,id,mag_red,dist,pa"};
  const std::string header = "target,target_name,target_ra,target_dec,id,mag_red,dist,pa\n";
  const std::string a1 = "1,A,279.0000000,0.0000000,12000000001,12.3,0.000,0.00\n";
  const std::string a2 = "1,A,279.0000000,0.0000000,12000000002,,9.000,0.00\n";
  const std::string b = "2,\"B, the second\",279.5000000,-1.0000000,11000000001,,0.000,0.00\n";
  const std::string empty = "3,empty,100.0000000,50.0000000,,,,\n";
  struct Case {
    std::vector<std::string> more;
    std::string want;
  };
  const Case cases[] = {
      {{"--radius", "10s"}, header + a1 + a2 + b},
      {{"--radius", "10s", "--unmatched"}, header + a1 + a2 + b + empty},
      {{"--radius", "10s", "--nearest", "--unmatched"}, header + a1 + b + empty},
      {{"--radius", "10s", "--mag-limit", "13", "--band", "red"}, header + a1},
      {{"--radius", "1s"}, header + a1 + b},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runFind(with(query, c.more), dir.path());
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(c.want, run.output);
  }
  // The offsets from the target: the second star 900 units (9 arcseconds)
  // north of A.
  const ProgramRun offsets =
      runFind({"--targets", "t.csv", "--radius", "10s", "--unmatched", "--target-columns", "none",
               "--format", "csv", "--columns", "target,id,dra,ddec"},
              dir.path());
  EXPECT_EQ(
      "target,id,dra,ddec\n1,12000000001,0.000,0.000\n1,12000000002,0.000,9.000\n"
      "2,11000000001,0.000,0.000\n3,,,\n",
      offsets.output)
      << offsets.errors;
  // Every column by default: the target's first, then the list's own (ra
  // and dec with _list, their names being the star's), then the star's; no
  // target_name without a name column.
  const ProgramRun all =
      runFind({"--targets", "t.csv", "--radius", "1s", "--format", "tsv"}, dir.path());
  EXPECT_EQ(
      "target\ttarget_ra\ttarget_dec\tra_list\tdec_list\tname\tid\tra\tdec\tra_hms\tdec_dms\t"
      "mag_red\tmag_blue\tmag_combined\tcolour\tclass\tdist\tpa\n"
      "1\t279.0000000\t0.0000000\t279\t0\tA\t12000000001\t279.0000000\t0.0000000\t"
      "18:36:00.000\t+00:00:00.00\t12.3\t13.1\t12.60\t0.8\tF5\t0.000\t0.00\n"
      "2\t279.5000000\t-1.0000000\t279.5\t-1\tB, the second\t11000000001\t279.5000000\t"
      "-1.0000000\t18:38:00.000\t-01:00:00.00\t\t\t\t\t\t0.000\t0.00\n",
      all.output);
  // The text table: the names as wide as the widest.
  const ProgramRun text =
      runFind({"--targets", "t.csv", "--radius", "1s", "--name-column", "name", "--unmatched",
               "--target-columns", "none", "--columns", "target,target_name,id"},
              dir.path());
  EXPECT_EQ(
      "    target    target_name           id\n"
      "         1              A  12000000001\n"
      "         2  B, the second  11000000001\n"
      "         3          empty            -\n",
      text.output);
}

// On a terminal the error stream ends with the targets read, those
// matched and the rows.
TEST(CrossMatchE2e, WhatWasMatchedOnATerminal) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.csv"), "ra,dec,name\n279,0,A\n279.5,-1,B\n100,50,empty\n");
  const struct {
    std::vector<std::string> more;
    const char* said;
  } cases[] = {
      {{"--radius", "10s", "--unmatched"}, "vesk-find: 3 targets read, 2 matched: 4 rows\n"},
      {{"--radius", "10s", "--nearest"}, "vesk-find: 3 targets read, 2 matched: 2 rows\n"},
      {{"--radius", "1s", "--mag-limit", "0"}, "vesk-find: 3 targets read, 0 matched: 0 rows\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Launch launch;
    launch.arguments = with({"--targets", "t.csv", "--format", "csv"}, c.more);
    launch.directory = dir.path();
    launch.withTerminal = true;
    launch.errorsToTerminal = true;
    const ProgramRun run = runProgram(launch);
    EXPECT_EQ(0, run.status) << run.terminal;
    // What follows a line of progress, which a slow run may show and then
    // blank.
    const std::size_t progress = run.terminal.rfind('\r');
    EXPECT_EQ(c.said,
              progress == std::string::npos ? run.terminal : run.terminal.substr(progress + 1));
  }
}

// A target just below 360 degrees is written at 0, which reads back as a
// target list again.
TEST(CrossMatchE2e, ARightAscensionThatRoundsTo360IsZero) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.csv"), "ra,dec\n359.99999999,-0.00000001\n");
  const ProgramRun run = runFind(
      {"--targets", "t.csv", "--radius", "1s", "--unmatched", "--format", "csv", "--target-columns",
       "none", "--columns", "target_ra,target_dec", "--output", "again.csv"},
      dir.path());
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("target_ra,target_dec\n0.0000000,0.0000000\n", readFile(dir.file("again.csv")));
  const ProgramRun again =
      runFind({"--targets", "again.csv", "--ra-column", "target_ra", "--dec-column", "target_dec",
               "--radius", "1s", "--unmatched", "--format", "csv", "--target-columns", "none",
               "--columns", "target_ra"},
              dir.path());
  EXPECT_EQ(0, again.status) << again.errors;
  EXPECT_EQ("target_ra\n0.0000000\n", again.output);
}

TEST(CrossMatchE2e, TargetsFromStandardInputAndTsv) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.tab"), "dec\tra\n0\t279\n");
  const ProgramRun tsv =
      runFind({"--targets", "t.tab", "--radius", "1s", "--format", "csv", "--columns", "target,id"},
              dir.path());
  EXPECT_EQ("target,dec_list,ra_list,id\n1,0,279,12000000001\n", tsv.output) << tsv.errors;
  writeFile(dir.file("in.txt"), "ra,dec\n279.5,-1\n");
  Launch launch;
  launch.directory = dir.path();
  launch.program = "/bin/sh";
  launch.arguments = {"-c", std::string(VESK_FIND_BINARY) +
                                " --targets - --radius 1s --columns target,id --target-columns none"
                                " --format csv < in.txt"};
  const ProgramRun piped = runProgram(launch);
  EXPECT_EQ("target,id\n1,11000000001\n", piped.output) << piped.errors;
}

// A list that cannot be read: one line naming the file, the line and the
// column, status 1, nothing written; with --skip-bad-rows the bad rows are
// counted and the rest matched.
TEST(CrossMatchE2e, BadTargetLists) {
  TempDir dir;
  writeCatalogue(dir.file("cat"), roundStars());
  writeFile(dir.file("t.csv"), "ra,dec\n279,0\n279,+95\n279.5,-1\nabc,1\n");
  writeFile(dir.file("out/old.csv"), "old\n");
  const std::vector<std::string> query = {"--catalogue",      dir.file("cat"),
                                          "--targets",        dir.file("t.csv"),
                                          "--radius",         "1s",
                                          "--columns",        "target,id",
                                          "--format",         "csv",
                                          "--target-columns", "none"};
  const ProgramRun bad = runFind(with(query, {"--output", dir.file("out/old.csv")}));
  EXPECT_EQ(1, bad.status);
  EXPECT_EQ("vesk-find: " + dir.file("t.csv") +
                ": line 3, column dec: '+95' is out of range (-90 to +90 degrees, arcminutes "
                "and arcseconds below 60)\n",
            bad.errors);
  EXPECT_EQ("", bad.output);
  EXPECT_EQ("old\n", readFile(dir.file("out/old.csv")));
  EXPECT_EQ(std::vector<std::string>{"old.csv"}, namesIn(dir.file("out")));

  const ProgramRun skipped = runFind(with(query, {"--skip-bad-rows"}));
  EXPECT_EQ(0, skipped.status);
  EXPECT_EQ("target,id\n1,12000000001\n3,11000000001\n", skipped.output);
  EXPECT_EQ("vesk-find: " + dir.file("t.csv") +
                ": 2 bad rows passed over (the first: line 3, column dec: '+95' is out of range "
                "(-90 to +90 degrees, arcminutes and arcseconds below 60))\n",
            skipped.errors);

  const ProgramRun missing =
      runFind({"--catalogue", dir.file("cat"), "--targets", dir.file("none.csv"), "--radius", "1s",
               "--output", dir.file("out/new.csv")});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(
      "vesk-find: " + dir.file("none.csv") + ": cannot be opened (No such file or directory)\n",
      missing.errors);
  EXPECT_EQ(std::vector<std::string>{"old.csv"}, namesIn(dir.file("out")));
}

// A target list with types, units, a UCD and a description: its own
// columns come through after the target's, under their own names (id,
// which the star's has, as id_list), types and units; a missing cell stays
// missing.
const std::string typedList =
    "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n"
    "# - {name: name, datatype: string}\n"
    "# - {name: ra, unit: deg, datatype: float64, meta: {ucd: pos.eq.ra;meta.main}}\n"
    "# - {name: dec, unit: deg, datatype: float64}\n"
    "# - {name: V, unit: mag, datatype: float64, description: V magnitude}\n"
    "# - {name: n, datatype: int64}\n"
    "# - {name: ok, datatype: bool}\n"
    "# - {name: id, datatype: int64}\n"
    "name,ra,dec,V,n,ok,id\n"
    "A,279.0,0.0,5.5,7,True,100\n"
    "\"B, the second\",279.5,-1.0,,,False,\n"
    "empty,100.0,50.0,6.25,-3,True,300\n";

// The lines of text from the first that begins with first up to the next
// that begins with end (without it), or to the end.
std::string linesBetween(const std::string& text, const std::string& first,
                         const std::string& end = "\x01") {
  std::string kept;
  bool in = false;
  for (const std::string& line : linesOf(text)) {
    if (in && line.starts_with(end)) break;
    if (line.starts_with(first)) in = true;
    if (in) kept += line + "\n";
  }
  return kept;
}

TEST(CrossMatchE2e, TheListsOwnColumnsInEveryFormat) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.ecsv"), typedList);
  const std::vector<std::string> query = {"--targets", "t.ecsv",         "--radius",   "10s",
                                          "--columns", "target,id,dist", "--unmatched"};
  const ProgramRun csv = runFind(with(query, {"--format", "csv"}), dir.path());
  EXPECT_EQ(0, csv.status) << csv.errors;
  EXPECT_EQ(
      "target,name,ra_list,dec_list,V,n,ok,id_list,id,dist\n"
      "1,A,279.0,0.0,5.5,7,True,100,12000000001,0.000\n"
      "1,A,279.0,0.0,5.5,7,True,100,12000000002,9.000\n"
      "2,\"B, the second\",279.5,-1.0,,,False,,11000000001,0.000\n"
      "3,empty,100.0,50.0,6.25,-3,True,300,,\n",
      csv.output);
  const ProgramRun tsv = runFind(with(query, {"--format", "tsv"}), dir.path());
  EXPECT_EQ(
      "target\tname\tra_list\tdec_list\tV\tn\tok\tid_list\tid\tdist\n"
      "1\tA\t279.0\t0.0\t5.5\t7\tTrue\t100\t12000000001\t0.000\n"
      "1\tA\t279.0\t0.0\t5.5\t7\tTrue\t100\t12000000002\t9.000\n"
      "2\tB, the second\t279.5\t-1.0\t\t\tFalse\t\t11000000001\t0.000\n"
      "3\tempty\t100.0\t50.0\t6.25\t-3\tTrue\t300\t\t\n",
      tsv.output);
  // Each column as wide as its widest cell or its name.
  const ProgramRun text = runFind(query, dir.path());
  EXPECT_EQ(
      "    target           name  ra_list  dec_list     V   n     ok  id_list           id"
      "        dist\n"
      "         1              A    279.0       0.0   5.5   7   True      100  12000000001"
      "       0.000\n"
      "         1              A    279.0       0.0   5.5   7   True      100  12000000002"
      "       9.000\n"
      "         2  B, the second    279.5      -1.0     -   -  False        -  11000000001"
      "       0.000\n"
      "         3          empty    100.0      50.0  6.25  -3   True      300            -"
      "           -\n",
      text.output);
  const ProgramRun ecsv = runFind(with(query, {"--format", "ecsv"}), dir.path());
  EXPECT_EQ(
      "# - {name: \"name\", datatype: string}\n"
      "# - {name: \"ra_list\", unit: \"deg\", datatype: float64, meta: {ucd: "
      "\"pos.eq.ra;meta.main\"}}\n"
      "# - {name: \"dec_list\", unit: \"deg\", datatype: float64}\n"
      "# - {name: \"V\", unit: \"mag\", datatype: float64, description: \"V magnitude\"}\n"
      "# - {name: \"n\", datatype: int64}\n"
      "# - {name: \"ok\", datatype: bool}\n"
      "# - {name: \"id_list\", datatype: int64}\n",
      linesBetween(ecsv.output, "# - {name: \"name\"", "# - {name: \"id\","));
  EXPECT_EQ(csv.output, linesBetween(ecsv.output, "target,"));
  const ProgramRun votable = runFind(with(query, {"--format", "votable"}), dir.path());
  EXPECT_EQ(
      "   <FIELD name=\"name\" datatype=\"char\" arraysize=\"*\">\n"
      "   </FIELD>\n"
      "   <FIELD name=\"ra_list\" datatype=\"double\" unit=\"deg\" ucd=\"pos.eq.ra;meta.main\">\n"
      "   </FIELD>\n"
      "   <FIELD name=\"dec_list\" datatype=\"double\" unit=\"deg\">\n"
      "   </FIELD>\n"
      "   <FIELD name=\"V\" datatype=\"double\" unit=\"mag\">\n"
      "    <DESCRIPTION>V magnitude</DESCRIPTION>\n"
      "   </FIELD>\n"
      "   <FIELD name=\"n\" datatype=\"long\">\n"
      "    <VALUES null=\"-9223372036854775808\"/>\n"
      "   </FIELD>\n"
      "   <FIELD name=\"ok\" datatype=\"boolean\">\n"
      "   </FIELD>\n"
      "   <FIELD name=\"id_list\" datatype=\"long\">\n"
      "    <VALUES null=\"-9223372036854775808\"/>\n"
      "   </FIELD>\n",
      linesBetween(votable.output, "   <FIELD name=\"name\"", "   <FIELD name=\"id\" "));
  const std::string null = "<TD>-9223372036854775808</TD>";
  EXPECT_EQ(
      "     <TR><TD>1</TD><TD>A</TD><TD>279.0</TD><TD>0.0</TD><TD>5.5</TD><TD>7</TD><TD>T</TD>"
      "<TD>100</TD><TD>12000000001</TD><TD>0.000</TD></TR>\n"
      "     <TR><TD>1</TD><TD>A</TD><TD>279.0</TD><TD>0.0</TD><TD>5.5</TD><TD>7</TD><TD>T</TD>"
      "<TD>100</TD><TD>12000000002</TD><TD>9.000</TD></TR>\n"
      "     <TR><TD>2</TD><TD>B, the second</TD><TD>279.5</TD><TD>-1.0</TD><TD/>" +
          null + "<TD>F</TD>" + null +
          "<TD>11000000001</TD><TD>0.000</TD></TR>\n"
          "     <TR><TD>3</TD><TD>empty</TD><TD>100.0</TD><TD>50.0</TD><TD>6.25</TD><TD>-3</TD>"
          "<TD>T</TD><TD>300</TD>" +
          null + "<TD/></TR>\n",
      linesBetween(votable.output, "     <TR>", "    </TABLEDATA>"));
}

// --target-columns: some of the list's columns, by their names in the list
// (another case will do), in that order; none of them; a name the list
// does not have ends the run with status 2, nothing written.
TEST(CrossMatchE2e, TheTargetColumnsOption) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.ecsv"), typedList);
  const std::vector<std::string> query = {"--targets", "t.ecsv",    "--radius", "1s",
                                          "--columns", "target,id", "--format", "csv"};
  struct Case {
    const char* columns;
    std::string want;
  };
  const Case cases[] = {
      {"id, v", "target,id_list,V,id\n1,100,5.5,12000000001\n2,,,11000000001\n"},
      {"none", "target,id\n1,12000000001\n2,11000000001\n"},
      {"ok", "target,ok,id\n1,True,12000000001\n2,False,11000000001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const ProgramRun run = runFind(with(query, {"--target-columns", c.columns}), dir.path());
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(c.want, run.output);
  }
  const ProgramRun unknown =
      runFind(with(query, {"--target-columns", "name,mag", "--output", "out.csv"}), dir.path());
  EXPECT_EQ(2, unknown.status);
  EXPECT_EQ(
      "vesk-find: --target-columns: 'mag' is not a column of t.ecsv (its columns: name, ra, dec, "
      "V, n, ok, id)\n",
      unknown.errors);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
}

// Targets 1 and 2 both have star 2 nearest (1.8" and 3.6" north of them)
// and star 1 next (7.2" and 5.4" south); target 3 is on star 3, target 5
// too, target 4 has no star. Symmetric pairs, taken by distance: 3 and
// star 3 (0", before 5 at the same distance), 1 and star 2 (1.8"), 2 and
// star 1 (5.4").
TEST(CrossMatchE2e, MatchModesAndTheirMeasures) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.csv"), "ra,dec\n279,0.002\n279,0.0015\n279.5,-1\n100,50\n279.5,-1\n");
  const std::vector<std::string> query = {"--targets", "t.csv",    "--radius",
                                          "10s",       "--format", "csv"};
  const std::string measures = "target,id,dist,n_matches,dist_next\n";
  const std::string one2 = "1,12000000002,1.800,2,7.200\n";
  const std::string one1 = "1,12000000001,7.200,2,7.200\n";
  const std::string two2 = "2,12000000002,3.600,2,5.400\n";
  const std::string two1 = "2,12000000001,5.400,2,5.400\n";
  const std::string three = "3,11000000001,0.000,1,\n";
  const std::string four = "4,,,0,\n";
  const std::string five = "5,11000000001,0.000,1,\n";
  struct Case {
    std::vector<std::string> more;
    std::string want;
    const char* targetColumns = "none";
  };
  const std::string columns = "target,id,dist,n_matches,dist_next";
  const Case cases[] = {
      {{"--columns", columns}, measures + one2 + one1 + two2 + two1 + three + five},
      {{"--columns", columns, "--match", "all", "--unmatched"},
       measures + one2 + one1 + two2 + two1 + three + four + five},
      {{"--columns", columns, "--match", "nearest", "--unmatched"},
       measures + one2 + two2 + three + four + five},
      {{"--columns", columns, "--nearest", "--unmatched"},
       measures + one2 + two2 + three + four + five},
      {{"--columns", columns, "--match", "symmetric", "--unmatched"},
       measures + one2 + two1 + three + four + "5,,,1,\n"},
      {{"--columns", "target,id", "--match", "symmetric"},
       "target,id\n1,12000000002\n2,12000000001\n3,11000000001\n"},
      {{"--columns", "target,n_matches", "--unmatched-only"}, "target,n_matches\n4,0\n"},
      {{"--columns", "target,n_matches", "--unmatched-only", "--match", "symmetric"},
       "target,n_matches\n4,0\n5,1\n"},
      {{"--unmatched-only"},
       "target,target_ra,target_dec,ra_list,dec_list\n4,100.0000000,50.0000000,100,50\n",
       "ra,dec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const ProgramRun run =
        runFind(with(with(query, c.more), {"--target-columns", c.targetColumns}), dir.path());
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ(c.want, run.output);
  }
}

// The stilts program on the PATH, if there is one.
std::string stiltsProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string program = dir + "/stilts";
    if (!dir.empty() && ::access(program.c_str(), X_OK) == 0) return program;
  }
  return {};
}

// Each row of a CSV's columns a and b, as "a b", sorted.
std::vector<std::string> pairsOf(const std::string& csv, const std::string& a,
                                 const std::string& b) {
  std::vector<std::string> pairs;
  for (const auto& row : csvRows(csv)) pairs.push_back(row.at(a) + " " + row.at(b));
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Against tmatch2 of STILTS, where it is installed. In a crowded field,
// where the targets share their stars, --nearest --unmatched gives
// find=best1 join=all1's pairs. In a field where each target has a star of
// its own within 2" and the other stars lie within the radius of one
// target or several, --match symmetric gives find=best's. So it does in a
// field drawn by hand where targets share their nearest star, along one
// meridian at RA 170 (seconds of declination north of +20):
// - targets 1 (0") and 2 (7") have star c (3") nearest, and 2 no other
//   star: 1-c, and 2 without a star;
// - targets 3 (100") and 4 (105.5") have star d (102") nearest, and 4's
//   next, e (111"), is the nearest star of target 5 (110"): 3-d, 5-e, and
//   4 without a star;
// and with --unmatched (join=all1) the targets without a star come too.
// (Where a target that loses its nearest star has another within its
// radius, tmatch2's find=best gives fewer pairs than --match symmetric: it
// takes every row's best in the table with more rows where the tables
// overlap, then of those the best for each row of the other, where --match
// symmetric gives the target the nearest star that no closer pair has
// taken. Here the stars outnumber the targets in the crowded field, and
// the targets the stars in the one drawn by hand.) STILTS gets each
// star's exact position; the positions are drawn at random, or by hand, so
// that no two pairs that vie for a star or a target lie at the same
// distance.
TEST(CrossMatchE2e, AsStiltsMatchesThem) {
  const std::string stilts = stiltsProgram();
  if (stilts.empty()) GTEST_SKIP() << "stilts is not installed (Debian: stilts)";
  TempDir dir;
  std::mt19937 random(21);
  constexpr double unitsPerDeg = 360000.0;
  const auto starAt = [&](double raDeg, double decDeg) {
    return StarRecord{static_cast<std::int32_t>(std::lround(raDeg * unitsPerDeg)),
                      static_cast<std::int32_t>(std::lround((decDeg + 90) * unitsPerDeg)), 123123};
  };
  // The crowded field: 150 to 150.1, +20 to +20.1; the other: 160 to
  // 160.1.
  std::uniform_real_distribution<double> ra(0.002, 0.098), dec(20.002, 20.098);
  std::uniform_real_distribution<double> offset(-0.0004, 0.0004);  // within 2"
  std::vector<StarRecord> stars;
  std::string crowded = "tid,tra,tdec\n";
  std::string owned = "tid,tra,tdec\n";
  for (int i = 1; i <= 200; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%d,%.7f,%.7f\n", i, 150 + ra(random), dec(random));
    crowded += line;
    const double targetRa = 160 + ra(random);
    const double targetDec = dec(random);
    std::snprintf(line, sizeof line, "%d,%.7f,%.7f\n", i, targetRa, targetDec);
    owned += line;
    stars.push_back(starAt(targetRa + offset(random), targetDec + offset(random)));
  }
  for (int i = 0; i < 300; ++i) stars.push_back(starAt(150 + ra(random), dec(random)));
  for (int i = 0; i < 150; ++i) stars.push_back(starAt(160 + ra(random), dec(random)));
  std::string shared = "tid,tra,tdec\n";
  for (const double northArcsec : {0.0, 7.0, 100.0, 105.5, 110.0}) {
    char line[64];
    std::snprintf(line, sizeof line, "%zu,170,%.7f\n",
                  std::count(shared.begin(), shared.end(), '\n'), 20 + northArcsec / 3600);
    shared += line;
  }
  for (const double northArcsec : {3.0, 102.0, 111.0}) {
    stars.push_back(starAt(170, 20 + northArcsec / 3600));
  }
  writeCatalogue(dir.path(), stars);
  writeFile(dir.file("crowded.csv"), crowded);
  writeFile(dir.file("owned.csv"), owned);
  writeFile(dir.file("shared.csv"), shared);
  std::string starList = "sid,ra,dec\n";
  for (const CatalogueStar& star : readEveryRecord(dir.file("zones"))) {
    char line[96];
    std::snprintf(line, sizeof line, "%lld,%.10f,%.10f\n", static_cast<long long>(star.id()),
                  star.record.ra / unitsPerDeg, (star.record.spd - equatorSpd) / unitsPerDeg);
    starList += line;
  }
  writeFile(dir.file("stars.csv"), starList);

  const auto tmatch2 = [&](const std::string& targets, const std::string& find,
                           const std::string& join) {
    Launch launch;
    launch.program = stilts;
    launch.directory = dir.path();
    launch.arguments = {"tmatch2",          "in1=" + targets, "ifmt1=csv",
                        "in2=stars.csv",    "ifmt2=csv",      "matcher=sky",
                        "values1=tra tdec", "values2=ra dec", "params=20",
                        "find=" + find,     "join=" + join,   "ocmd=keepcols \"tid sid\"",
                        "ofmt=csv",         "out=-"};
    const ProgramRun run = runProgram(launch);
    EXPECT_EQ(0, run.status) << run.errors;
    return pairsOf(run.output, "tid", "sid");
  };
  const auto find = [&](const std::string& targets, const std::vector<std::string>& more) {
    const ProgramRun run = runFind(
        with({"--targets", targets, "--ra-column", "tra", "--dec-column", "tdec", "--radius", "20s",
              "--format", "csv", "--columns", "target,id", "--target-columns", "none"},
             more),
        dir.path());
    EXPECT_EQ(0, run.status) << run.errors;
    return run.output;
  };
  // Both fields' targets share stars: stars within the radius of two
  // targets or more.
  for (const char* targets : {"crowded.csv", "owned.csv"}) {
    std::map<std::string, int> targetsOf;
    for (const auto& row : csvRows(find(targets, {}))) ++targetsOf[row.at("id")];
    EXPECT_GT(std::count_if(targetsOf.begin(), targetsOf.end(),
                            [](const auto& star) { return star.second > 1; }),
              20)
        << targets;
  }
  EXPECT_EQ(tmatch2("crowded.csv", "best1", "all1"),
            pairsOf(find("crowded.csv", {"--nearest", "--unmatched"}), "target", "id"));
  const std::vector<std::string> symmetric =
      pairsOf(find("owned.csv", {"--match", "symmetric"}), "target", "id");
  EXPECT_EQ(200u, symmetric.size());
  EXPECT_EQ(tmatch2("owned.csv", "best", "1and2"), symmetric);

  const ProgramRun sharedRun =
      runFind({"--targets", "shared.csv", "--ra-column", "tra", "--dec-column", "tdec", "--radius",
               "20s", "--format", "csv", "--columns", "target,dist", "--target-columns", "none",
               "--match", "symmetric", "--unmatched"},
              dir.path());
  EXPECT_EQ(0, sharedRun.status) << sharedRun.errors;
  EXPECT_EQ("target,dist\n1,3.000\n2,\n3,2.000\n4,\n5,1.000\n", sharedRun.output);
  const std::vector<std::string> sharedPairs =
      pairsOf(find("shared.csv", {"--match", "symmetric"}), "target", "id");
  EXPECT_EQ(3u, sharedPairs.size());
  EXPECT_EQ(tmatch2("shared.csv", "best", "1and2"), sharedPairs);
  const std::vector<std::string> sharedAll =
      pairsOf(find("shared.csv", {"--match", "symmetric", "--unmatched"}), "target", "id");
  EXPECT_EQ(5u, sharedAll.size());
  EXPECT_EQ(tmatch2("shared.csv", "best", "all1"), sharedAll);
  EXPECT_EQ(tmatch2("shared.csv", "best1", "all1"),
            pairsOf(find("shared.csv", {"--nearest", "--unmatched"}), "target", "id"));
}

// The options that a cross-match does not take, and those that only it
// takes: status 2, two lines, nothing written.
TEST(CrossMatchE2e, UsageErrors) {
  TempDir dir;
  writeCatalogue(dir.path(), roundStars());
  writeFile(dir.file("t.csv"), "ra,dec\n279,0\n");
  const std::vector<std::string> targets = {"--targets", "t.csv", "--radius", "1s"};
  struct Case {
    std::vector<std::string> arguments;
    std::string want;  // the first line, after "vesk-find: "
  };
  const Case cases[] = {
      {with(targets, {"--box", "1d"}), "--targets and --box cannot be used together"},
      {with(targets, {"--sort", "ra"}), "--targets and --sort cannot be used together"},
      {with(targets, {"--max", "3"}), "--targets and --max cannot be used together"},
      {with(targets, {"--chart", "c.svg"}),
       "--chart: 'c.svg' holds one page (a cross-match's chart needs a .pdf, or %d or %s in the "
       "name for a file per target)"},
      {with(targets, {"5:35", "-5:23"}),
       "--targets and a position ('5:35') cannot be used together"},
      {{"--targets", "t.csv"}, "--targets needs --radius ANGLE or --radius-column NAME"},
      {with(targets, {"--radius", "2s"}), "--radius is given more than once"},
      {{"--targets", "t.csv", "--radius", "30x"},
       "--radius: '30x' is not an angle (write 30m, 0.5d or 45s)"},
      {with(targets, {"--targets-format", "xml"}),
       "--targets-format: 'xml' is not a target list format (choose csv, tsv, fits, votable or "
       "ecsv)"},
      {with(targets, {"--ra-unit", "hours"}),
       "--ra-unit: 'hours' is not a unit of right ascension (choose deg or h)"},
      {with(targets, {"--radius-unit", "arcsec"}),
       "--radius-unit: 'arcsec' is not a unit of radius (choose s, m or d)"},
      {with(targets, {"--targets-delimiter", "pipe"}),
       "--targets-delimiter: 'pipe' is not a delimiter (choose comma, semicolon, tab or "
       "whitespace)"},
      {{"--radius", "1s", "--ra-unit", "h", "279d", "0"}, "--ra-unit needs --targets FILE"},
      {with(targets, {"--threads", "0"}),
       "--threads: '0' is not a number of threads (write 1, 2, ...)"},
      {with(targets, {"--threads", "2000"}), "--threads: '2000' is more than 1024"},
      {with(targets, {"--ra-column="}), "--ra-column needs a value"},
      {with(targets, {"--columns", "target_name"}),
       "--columns: 'target_name' needs --name-column NAME"},
      {with(targets, {"--output", "t.csv"}), "--output: 't.csv' is the target list"},
      {{"--radius", "1s", "--nearest", "279d", "0"}, "--nearest needs --targets FILE"},
      {{"--radius", "1s", "--threads", "2", "279d", "0"}, "--threads needs --targets FILE"},
      {{"--radius", "1s", "--radius-column", "r", "279d", "0"},
       "--radius-column needs --targets FILE"},
      {{"--radius", "1s", "--columns", "id,target", "279d", "0"},
       "--columns: 'target' is a column of a cross-match (give --targets FILE)"},
      {{"--radius", "1s", "--columns", "id,n_matches", "279d", "0"},
       "--columns: 'n_matches' is a column of a cross-match (give --targets FILE)"},
      {{"--radius", "1s", "--match", "nearest", "279d", "0"}, "--match needs --targets FILE"},
      {{"--radius", "1s", "--unmatched-only", "279d", "0"},
       "--unmatched-only needs --targets FILE"},
      {{"--radius", "1s", "--target-columns", "none", "279d", "0"},
       "--target-columns needs --targets FILE"},
      {with(targets, {"--nearest", "--match", "all"}),
       "--nearest and --match cannot be used together (--nearest is --match nearest)"},
      {with(targets, {"--match", "best"}),
       "--match: 'best' is not a match mode (choose all, nearest or symmetric)"},
      {with(targets, {"--unmatched", "--unmatched-only"}),
       "--unmatched and --unmatched-only cannot be used together"},
      {with(targets, {"--unmatched-only", "--columns", "target,id"}),
       "--columns: 'id' is a star's column (--unmatched-only writes the targets' columns alone)"},
      {with(targets, {"--target-columns", "a,,b"}),
       "--target-columns: 'a,,b' has an empty name (write the list's column names, "
       "comma-separated, or none)"},
      {with(targets, {"--target-columns", "ra,ra"}),
       "--target-columns: 'ra' is named more than once"},
      {with(targets, {"--columns", "dist_last"}),
       "--columns: 'dist_last' is not a column (choose from target, target_ra, target_dec, id, "
       "ra, dec, ra_hms, dec_dms, mag_red, mag_blue, mag_combined, colour, class, dist, pa, dra, "
       "ddec, glon, glat, n_matches, dist_next)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const ProgramRun run = runFind(c.arguments, dir.path());
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("vesk-find: " + c.want + "\n" + tryHelp, run.errors);
    EXPECT_EQ("", run.output);
  }
  EXPECT_EQ("ra,dec\n279,0\n", readFile(dir.file("t.csv")));
  EXPECT_EQ((std::vector<std::string>{"t.csv", "vesk.cfg", "zones"}), namesIn(dir.path()));
}

// A star file shorter than its table: the same line whatever the number of
// threads, nothing written.
TEST(CrossMatchE2e, ACatalogueThatCannotBeRead) {
  TempDir dir;
  std::vector<StarRecord> stars;
  for (std::int32_t i = 0; i < 400; ++i) {
    stars.push_back({i * 300000, 32400000 + (i % 7) * 1000, 0});      // zone 12
    stars.push_back({i * 300000 + 7, 28000000 + (i % 5) * 1000, 0});  // zone 10
  }
  writeCatalogue(dir.path(), stars);
  const std::string starPath = dir.file("zones/zone0900.cat");
  std::filesystem::resize_file(starPath, 12 * 150);
  std::string list = "ra,dec\n";
  for (int i = 0; i < 100; ++i) list += std::to_string(i * 3.6) + ",0.001\n";
  list += "10,-12.2\n";
  writeFile(dir.file("t.csv"), list);
  for (const char* threads : {"1", "2", "8"}) {
    const ProgramRun run = runFind(
        {"--targets", "t.csv", "--radius", "30m", "--threads", threads, "--output", "out.csv"},
        dir.path());
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(
        "vesk-find: zones/zone0900.cat: shorter than its table (150 records, the table "
        "needs 400)\n",
        run.errors)
        << threads;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
  }
}

// Zones on removable disks: each disk asked for once, in the order of its
// first zone.
TEST(CrossMatchE2e, DisksAskedForOnce) {
  TempDir dir;
  std::array<std::int32_t, zoneCount> disks{};
  disks[11] = 4;  // zone 825: star 3
  disks[12] = 2;  // zone 900: stars 1 and 2
  writeCatalogue(dir.path(), roundStars(), "zones/", disks);
  writeFile(dir.file("t.csv"), "ra,dec\n279,0.001\n279.5,-1\n279,-0.001\n");
  Launch launch;
  launch.arguments = {"--targets", "t.csv",     "--radius",         "10s", "--format", "csv",
                      "--columns", "target,id", "--target-columns", "none"};
  launch.directory = dir.path();
  launch.withTerminal = true;
  launch.terminalInput = "\n\n";
  const ProgramRun asked = runProgram(launch);
  EXPECT_EQ(0, asked.status) << asked.errors;
  // Target 1 is 3.6" from star 1 and 5.4" from star 2; target 3 3.6" and
  // 12.6".
  EXPECT_EQ("target,id\n1,12000000001\n1,12000000002\n2,11000000001\n3,12000000001\n",
            asked.output);
  EXPECT_EQ(
      "Insert disk No.  4 \r\n...... and press ENTER \r\n"
      "Insert disk No.  2 \r\n...... and press ENTER \r\n",
      asked.terminal);
}

}  // namespace
}  // namespace vesk::findtest
