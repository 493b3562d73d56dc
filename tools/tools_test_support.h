#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "query/query_state.h"
#include "query/query_test_support.h"
#include "textfields/run_end.h"
#include "textfields/textfields_test_support.h"

namespace vesk::tooltest {

// A directory of its own for one test, removed with everything in it.
using TempDir = testing::ScratchDir;

// Whole files, as bytes.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// A built program's run: its exit status and what it wrote.
struct ProgramRun {
  int status = -1;  // 128 + signal when killed
  std::string output;
  std::string errors;
};

// Runs program with arguments in directory (the test's own when empty), in a
// session of its own with no terminal and standard input from /dev/null.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory = "");

// The bytes of records on disk: three big-endian words each.
std::string recordBytes(const std::vector<StarRecord>& records);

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

// The box that vesk searches for a query, worked out here on its own: the
// corner with the single-precision degrees per radian widened to double,
// w = size / cos(delta / 57.29578f), the segments across right ascension 0,
// the zone bands, and inclusive limits in catalogue units cut toward zero.
struct SearchBox {
  struct Segment {
    std::int64_t raLow;
    std::int64_t raHigh;
  };
  struct Band {
    int zoneIndex;
    std::int64_t spdLow;
    std::int64_t spdHigh;
  };
  std::vector<Segment> segments;
  std::vector<Band> bands;
};
SearchBox searchBox(double alpha, double delta, double size);

// Whether the star lies inside the box: in one of its bands' zones (the
// zone of its spd, the north pole in the last) and within that band's and
// one segment's limits.
bool insideBox(const SearchBox& box, const CsvStar& star);

// What vesk lists in style "-0" for a catalogue built from stars (in their
// CSV order): band by band, segment by segment, the stars of the band's zone
// inside the limits in ascending right ascension (equal ones in CSV order),
// each as a plain decimal line "(I10,2F12.5,5X,2F6.2)" numbered from 1.
std::string decimalListing(const SearchBox& box, const std::vector<CsvStar>& stars);

}  // namespace vesk::tooltest
