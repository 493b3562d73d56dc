/*
 * Runs built programs for tests and supplies star data together with the text that a query should
 * print for it. Both runProgram overloads end in a StartedProgram, which launchOf sets up and
 * whose outcome comes back as a ProgramRun. For catalogue checks, csvText turns stars into input,
 * starsInBox selects and orders those that a query should list, and decimalListing prints that
 * selection. Positions stay whole units of 1/360000 degree until a comparison or a printed field
 * needs degrees.
 */
#include "tests/tools/tools_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace vesk::tooltest {

// Does not descend into subdirectories, and throws if the directory cannot be opened.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory) {
  ProgramSetup setup;
  setup.directory = directory;
  return runProgram(program, arguments, setup);
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramSetup& setup) {
  StartedProgram started(program, arguments, setup);
  return started.wait();
}

namespace {

test::ProgramLaunch launchOf(const std::string& program, const std::vector<std::string>& arguments,
                             const ProgramSetup& setup) {
  test::ProgramLaunch launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.directory = setup.directory;
  launch.environment = setup.environment;
  launch.inputFd = setup.standardInput;
  launch.outputPath = setup.standardOutput;
  launch.inChild = setup.inChild;
  return launch;
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& arguments, const ProgramSetup& setup)
    : started_(launchOf(program, arguments, setup)) {}

ProgramRun StartedProgram::wait() {
  const test::ProgramOutcome outcome = started_.wait();
  // The order must follow the fields of ProgramRun: output and errors are both strings, so
  // swapping them would still compile.
  return {outcome.status, outcome.output, outcome.errors, outcome.peakResidentKb};
}

namespace {

// Fw.d as the listing writes it: the binary value rounded to nearest, a
// zero integer part left out, no minus sign on a value that shows as zero.
std::string fixedField(double value, int width, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string field = text;
  // The sign has to go first: "-0.00" becomes "0.00" and then ".00". A value such as -0.27778 has
  // a nonzero digit, keeps its sign and becomes "-.27778".
  if (field.find_first_not_of("-0.") == std::string::npos && field[0] == '-') field.erase(0, 1);
  if (field.starts_with("0.")) field.erase(0, 1);
  if (field.starts_with("-0.")) field.erase(1, 1);
  // A number too wide for its field is replaced by asterisks, as in Fortran, so the columns after
  // it do not shift.
  if (static_cast<int>(field.size()) > width)
    return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - field.size(), ' ') + field;
}

}  // namespace

std::string degreesText(std::int64_t units) {
  const bool negative = units < 0;
  const std::int64_t magnitude = negative ? -units : units;
  // units / 360000 degrees = units x 25000 / 9 in 1e-9 degree, rounded.
  const std::int64_t nano = (magnitude * 25000 * 2 + 9) / 18;
  char text[40];
  // The sign is printed apart because a whole part of 0 cannot carry it: -180000 units must give
  // "-0.500000000".
  std::snprintf(text, sizeof text, "%s%lld.%09lld", negative ? "-" : "",
                static_cast<long long>(nano / 1000000000),
                static_cast<long long>(nano % 1000000000));
  return text;
}

std::string csvText(const std::vector<CsvStar>& stars) {
  std::string text = "ra_deg,dec_deg,blue_mag,red_mag,source_id\n";
  int id = 0;
  const auto magnitude = [](int tenths) {
    // A missing magnitude leaves its CSV field empty; 123 becomes "12.3".
    if (tenths == 0) return std::string();
    char m[16];
    std::snprintf(m, sizeof m, "%d.%d", tenths / 10, tenths % 10);
    return std::string(m);
  };
  for (const CsvStar& star : stars) {
    // spd counts from the south pole, so 90 degrees (32400000 units) come off to give the
    // declination.
    text += degreesText(star.ra) + "," + degreesText(std::int64_t{star.spd} - 32400000) + "," +
            magnitude(star.blueTenths) + "," + magnitude(star.redTenths) + ",s" +
            std::to_string(++id) + "\n";
  }
  return text;
}

std::vector<CsvStar> starsInBox(const BoxQuery& box, const std::vector<CsvStar>& stars,
                                int& ambiguous) {
  const double pi = std::acos(-1.0);
  const double centreRaDeg = box.alphaHours * 15.0;
  // Close to a pole the cosine nears zero and this width exceeds 180 degrees, which admits every
  // right ascension.
  const double halfWidthDeg = box.sizeDeg / std::cos(box.deltaDeg * pi / 180.0);
  const bool acrossZero = centreRaDeg - halfWidthDeg < 0.0 || centreRaDeg + halfWidthDeg >= 360.0;
  // Declination limits as units: the queries of the tests give them exactly.
  const double spdLow = (box.deltaDeg - box.sizeDeg + 90.0) * unitsPerDegree;
  const double spdHigh = (box.deltaDeg + box.sizeDeg + 90.0) * unitsPerDegree;
  struct Listed {
    int zone;
    int part;
    std::int32_t ra;
    // Index into stars. As the last sort key it keeps equal positions in input order, which
    // std::sort alone does not promise.
    std::size_t order;
  };
  std::vector<Listed> listed;
  ambiguous = 0;
  for (std::size_t i = 0; i < stars.size(); ++i) {
    const CsvStar& star = stars[i];
    if (star.spd < spdLow || star.spd > spdHigh) continue;
    const double raDeg = star.ra / static_cast<double>(unitsPerDegree);
    const double apart = std::fabs(raDeg - centreRaDeg);
    // The shorter way round the circle: from a centre at 0, a star at 359 degrees is 1 degree
    // away.
    const double aroundDeg = std::min(apart, 360.0 - apart);
    // Counted before the cut, so that stars just outside the limit are included.
    if (std::fabs(aroundDeg - halfWidthDeg) < 1e-6) ++ambiguous;
    if (aroundDeg > halfWidthDeg) continue;
    // In a box across 0, part 1 puts a star at 359 degrees after one at 1 degree; in other boxes
    // the part is 0 throughout.
    listed.push_back({zoneIndexOfSpd(star.spd), acrossZero && raDeg > 180.0 ? 1 : 0, star.ra, i});
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return std::tie(a.zone, a.part, a.ra, a.order) < std::tie(b.zone, b.part, b.ra, b.order);
  });
  std::vector<CsvStar> result;
  for (const Listed& l : listed) result.push_back(stars[l.order]);
  return result;
}

std::string decimalListing(const std::vector<CsvStar>& listed) {
  std::string listing;
  int number = 0;
  for (const CsvStar& star : listed) {
    const auto ra = static_cast<double>(static_cast<long double>(star.ra) / 360000.0L);
    const auto dec = static_cast<double>(static_cast<long double>(star.spd) / 360000.0L - 90.0L);
    // Red is printed before blue, the reverse of their order in CsvStar. A missing magnitude shows
    // as ".00", not as a blank.
    const float red = static_cast<float>(star.redTenths) * 0.1f;
    const float blue = static_cast<float>(star.blueTenths * 1000) * 0.0001f;
    char counter[16];
    std::snprintf(counter, sizeof counter, "%10d", ++number);
    listing += counter + fixedField(ra, 12, 5) + fixedField(dec, 12, 5) + "     " +
               fixedField(static_cast<double>(red), 6, 2) +
               fixedField(static_cast<double>(blue), 6, 2) + "\n";
  }
  return listing;
}

}  // namespace vesk::tooltest
