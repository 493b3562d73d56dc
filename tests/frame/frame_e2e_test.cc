// What the catalogue tools and vesk-find share, tried on the built programs
// as a user meets them: one option grammar, one program frame (its words for
// a standard output that takes nothing and for memory that runs out), one
// list of the catalogue's files that no program writes over, and the one
// writer of test catalogues, checked against the programs themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "tests/support/program_runner.h"
#include "tests/support/sanitizer.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"

namespace vesk::test {
namespace {

const std::string veskBinary = VESK_BINARY;
const std::string mkcatBinary = VESK_MKCAT_BINARY;
const std::string checkBinary = VESK_CHECK_BINARY;
const std::string findBinary = VESK_FIND_BINARY;

ProgramOutcome run(const std::string& program, std::vector<std::string> arguments,
                   const std::string& directory = "") {
  ProgramLaunch launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.directory = directory;
  launch.unset = {"VESK_CATALOGUE"};
  return runProgram(launch);
}

std::string usage(const std::string& name, const std::string& problem) {
  return name + ": " + problem + "\nTry '" + name + " --help'.\n";
}

// A star at a position in degrees with both magnitudes of tenths.
StarRecord starAt(double raDeg, double decDeg, int tenths) {
  return {static_cast<std::int32_t>(raDeg * unitsPerDegree + 0.5),
          static_cast<std::int32_t>((decDeg + 90) * unitsPerDegree + 0.5),
          magWordOf(tenths, tenths)};
}

TEST(EveryProgram, ReadsItsOptionsOneWay) {
  ScratchDir dir;
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string problem;
  };
  const Case cases[] = {
      {"vesk-mkcat", mkcatBinary, {"--bogus"}, "unknown option '--bogus'"},
      {"vesk-check", checkBinary, {"--bogus"}, "unknown option '--bogus'"},
      {"vesk-find", findBinary, {"--bogus"}, "unknown option '--bogus'"},
      {"vesk-mkcat", mkcatBinary, {"--help=x"}, "--help takes no value"},
      {"vesk-check", checkBinary, {"--help=x"}, "--help takes no value"},
      {"vesk-find", findBinary, {"--help=x"}, "--help takes no value"},
      {"vesk-check", checkBinary, {"--all=yes"}, "--all takes no value"},
      {"vesk-mkcat", mkcatBinary, {"a.csv", "-o"}, "-o needs a value"},
      {"vesk-check", checkBinary, {"--catalogue"}, "--catalogue needs a value"},
      {"vesk-find", findBinary, {"1h", "2", "--radius"}, "--radius needs a value"},
      {"vesk-mkcat",
       mkcatBinary,
       {"-o", "a", "--output", "b", "x.csv"},
       "--output is given more than once"},
      {"vesk-check", checkBinary, {"--sums", "--sums"}, "--sums is given more than once"},
      {"vesk-find",
       findBinary,
       {"--radius", "1d", "--radius", "2d", "1h", "2"},
       "--radius is given more than once"},
      // Everything after "--" is an operand.
      {"vesk-check",
       checkBinary,
       {"--", "--all"},
       "'--all' is not a zone number (0, 75, ..., 1725)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arguments.front());
    const ProgramOutcome outcome = run(c.program, c.arguments, dir.path());
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ("", outcome.output);
    EXPECT_EQ(usage(c.name, c.problem), outcome.errors);
  }
  // A repeatable option, and a negative number that is no option.
  EXPECT_EQ(0, run(mkcatBinary, {"--help", "-d", "3", "-d", "0=1"}, dir.path()).status);
}

TEST(EveryProgram, SaysWhenItsStandardOutputTakesNothing) {
  const struct {
    std::string name;
    std::string program;
    int status;
  } cases[] = {
      {"vesk-mkcat", mkcatBinary, 1}, {"vesk-check", checkBinary, 2}, {"vesk-find", findBinary, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramLaunch launch;
    launch.program = c.program;
    launch.arguments = {"--help"};
    launch.outputPath = "/dev/full";
    const ProgramOutcome outcome = runProgram(launch);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.name + ": cannot write standard output: No space left on device\n", outcome.errors);
  }
}

// The least address space, in MB, in which the program gives its version:
// what it takes to start at all.
long startingSpaceMb(const std::string& program) {
  long low = 1;
  long high = 512;
  while (low < high) {
    const long middle = (low + high) / 2;
    ProgramLaunch launch;
    launch.program = program;
    launch.arguments = {"--version"};
    launch.memoryLimit = middle << 20;
    if (runProgram(launch).status == 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

TEST(EveryProgram, SaysWhenMemoryRunsOut) {
  if (underSanitizer) GTEST_SKIP() << "the sanitizer's own memory outweighs the limit";
  ScratchDir dir;
  dir.write("stars.csv", "10,1,5,5\n20,2,6,6\n");
  writeCatalogue(dir.file("cat"), {starAt(84, -1.2, 20), starAt(85, -1.5, 30)});
  const struct {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"vesk-mkcat", mkcatBinary, {"-o", dir.file("new"), dir.file("stars.csv")}},
      {"vesk-check", checkBinary, {"-C", dir.file("cat")}},
      // A FITS table: its library, loaded by the run, takes megabytes.
      {"vesk-find",
       findBinary,
       {"--catalogue", dir.file("cat"), "--radius", "2d", "--output", dir.file("t.fits"), "5:36",
        "-1:12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A megabyte more than it takes to start: too little for a run, which
    // holds its buffers of several megabytes.
    ProgramLaunch launch;
    launch.program = c.program;
    launch.arguments = c.arguments;
    launch.memoryLimit = (startingSpaceMb(c.program) + 1) << 20;
    const ProgramOutcome outcome = runProgram(launch);
    EXPECT_EQ(1, outcome.status);
    const bool named = outcome.errors == c.name + ": out of memory\n" ||
                       outcome.errors.starts_with(c.name + ": cannot start a thread: ");
    EXPECT_TRUE(named) << outcome.errors;
  }
}

TEST(EveryProgram, LeavesTheCatalogueFilesAsTheyAre) {
  ScratchDir dir;
  writeCatalogue(dir.path(), {starAt(84, -1.2, 20)});
  dir.write("zones/zone0825.lut", "lookup\n");
  dir.write("zones/SHA256SUMS", "sums\n");
  const std::vector<std::string> files = {"vesk.cfg", "zones/zone0825.acc", "zones/zone0825.cat",
                                          "zones/zone0825.lut", "zones/SHA256SUMS"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string before = dir.read(file);
    const ProgramOutcome output =
        run(findBinary, {"--format", "csv", "--output", file, "--radius", "1d", "5:36", "-1:12"},
            dir.path());
    EXPECT_EQ(2, output.status);
    EXPECT_EQ(usage("vesk-find", "--output: '" + file + "' is a file of the catalogue"),
              output.errors);
    const ProgramOutcome chart =
        run(findBinary, {"--chart", file, "--radius", "1d", "5:36", "-1:12"}, dir.path());
    EXPECT_EQ(2, chart.status);
    EXPECT_EQ(usage("vesk-find", "--chart: '" + file +
                                     "' is not a chart file name (end it in .svg, .png or .pdf)"),
              chart.errors);
    // The listing file asked for at the first star: asked again, and the end
    // of input ends the run.
    ProgramLaunch launch;
    launch.program = veskBinary;
    launch.directory = dir.path();
    launch.inputFromText = true;
    launch.input = "5:36\n-1:12\n1\n99\n" + file + "\n";
    const ProgramOutcome listing = runProgram(launch);
    EXPECT_EQ(0, listing.status);
    EXPECT_EQ(
        " Enter Alpha [hh:mm:ss.ss]: \n"
        " Enter Delta [dd:mm:ss.ss]: \n"
        " Enter  Size [d.d]: \n"
        "  Enter Magnitude limit [mag.mag]: \n"
        " Enter Output File: \n"
        " Enter Output File: \n",
        listing.output);
    EXPECT_EQ(before, dir.read(file));
  }
  // A file of the catalogue that is not there yet is refused as well, and
  // not made.
  ProgramLaunch launch;
  launch.program = veskBinary;
  launch.directory = dir.path();
  launch.inputFromText = true;
  launch.input = "5:36\n-1:12\n1\n99\nzones/zone0900.lut\nlist.txt\n";
  EXPECT_EQ(0, runProgram(launch).status);
  EXPECT_FALSE(std::filesystem::exists(dir.file("zones/zone0900.lut")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("list.txt")));
  const ProgramOutcome table =
      run(findBinary, {"--output", "zones/zone0900.lut", "--radius", "1d", "5:36", "-1:12"},
          dir.path());
  EXPECT_EQ(2, table.status);
  EXPECT_FALSE(std::filesystem::exists(dir.file("zones/zone0900.lut")));
}

TEST(TestCatalogues, ReadAsTheProgramsReadACatalogue) {
  ScratchDir dir;
  // Inside the box of 6:00 +30 half-size 1 (dec 29 to 31, ra 90 +- 1.1547):
  // three stars, one of them in the zone above; outside it, four more.
  const std::vector<StarRecord> inside = {starAt(90, 30, 50), starAt(89.5, 29.5, 60),
                                          starAt(90.8, 30.6, 70)};
  const std::vector<StarRecord> outside = {starAt(90, 28.5, 50), starAt(92, 30, 60),
                                           starAt(87, 30, 70), starAt(270, 30, 80)};
  std::vector<StarRecord> all = inside;
  all.insert(all.end(), outside.begin(), outside.end());
  writeCatalogue(dir.path(), all);
  const ProgramOutcome check = run(checkBinary, {}, dir.path());
  EXPECT_EQ(0, check.status);
  EXPECT_EQ("", check.errors);
  EXPECT_TRUE(check.output.ends_with(": no problems\n")) << check.output;
  const ProgramOutcome box = run(
      findBinary, {"--box", "1d", "--format", "csv", "--columns", "ra,dec,mag_red", "6:00", "+30"},
      dir.path());
  EXPECT_EQ(0, box.status);
  EXPECT_EQ(
      "ra,dec,mag_red\n"
      "89.5000000,29.5000000,6.0\n"
      "90.0000000,30.0000000,5.0\n"
      "90.8000000,30.6000000,7.0\n",
      box.output);
}

}  // namespace
}  // namespace vesk::test
