#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/star_buffer.h"
#include "tests/support/fault_injection.h"
#include "tests/support/program_runner.h"
#include "tests/support/sanitizer.h"
#include "tests/support/scratch.h"
#include "tests/support/test_catalogue.h"
#include "text/run_end.h"
#include "text/text_test_support.h"

namespace vesk::tooltest {

// A directory of its own for one test, removed with everything in it.
using TempDir = test::ScratchDir;

// Whole files, as bytes.
using test::readFile;
using test::writeFile;

// The names of the entries of a directory.
std::set<std::string> namesIn(const std::string& dir);

// A built program's run: its exit status and what it wrote.
struct ProgramRun {
  int status = -1;  // 128 + signal when killed
  std::string output;
  std::string errors;
  long peakResidentKb = 0;  // the most memory it held at once
};

// How a program is started, beyond its arguments.
struct ProgramSetup {
  std::string directory;                 // the test's own when empty
  std::vector<std::string> environment;  // "NAME=value", added to the test's
  int standardInput = -1;                // a descriptor; /dev/null when -1
  std::string standardOutput;            // a file to write to (such as /dev/full); else kept
  std::function<void()> inChild;         // called in the child just before exec
};

// Runs program with arguments in directory (the test's own when empty), in a
// session of its own with no terminal and standard input from /dev/null.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory = "");
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramSetup& setup);

// A program started and not yet waited for; killed if still running when
// this goes.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const ProgramSetup& setup);
  pid_t pid() const { return started_.pid(); }
  // Waits for it to end.
  ProgramRun wait();

 private:
  test::StartedProgram started_;
};

// The fault shim's settings, and whether the sanitizer is built in.
using test::asanOptionsForPreload;
using test::underSanitizer;

// The bytes of records on disk: three big-endian words each.
using test::recordBytes;

// What a call ended the run with, if it did.
using vesk::runEndOf;

// A star of a test CSV, in catalogue units: ra and spd in 1/360000 degree,
// magnitudes in tenths (0: missing).
struct CsvStar {
  std::int32_t ra;
  std::int32_t spd;
  int blueTenths;
  int redTenths;
};

// Units of 1/360000 degree as decimal degrees with nine decimals, which
// round back to the same units.
std::string degreesText(std::int64_t units);

// A CSV with a header line and one row per star, the positions written with
// nine decimals of a degree (they round back to the same units), the
// magnitudes with one.
std::string csvText(const std::vector<CsvStar>& stars);

// A box query as a user gives it: the centre (right ascension in hours,
// declination in degrees) and the half-size (degrees).
struct BoxQuery {
  double alphaHours;
  double deltaDeg;
  double sizeDeg;
};

// The stars that a box query lists, worked out from their positions with a
// plain angular test of its own: the declination within the half-size of
// the centre's, the right ascension within size / cos(declination of the
// centre) of the centre's on the circle, all limits included. In the order
// of the listing: zone by zone from the south (the north pole in the last),
// and in a box across right ascension 0 first the part from 0 up, then the
// part up to 360; by right ascension within each, equal ones in their
// order. The right-ascension test is plain double arithmetic, which can
// differ from the listing's in the last unit: ambiguous counts the stars that
// lie within 1e-6 degree of a right-ascension limit, which a test must avoid.
std::vector<CsvStar> starsInBox(const BoxQuery& box, const std::vector<CsvStar>& stars,
                                int& ambiguous);

// The plain decimal lines ("-0") of stars, numbered from 1.
std::string decimalListing(const std::vector<CsvStar>& listed);

}  // namespace vesk::tooltest
