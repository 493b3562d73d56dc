// vesk-find in too little address space (RLIMIT_AS, as ulimit -v sets it):
// a large cone sorted by distance, a cross-match of targets around the pole
// whose cones cover whole zones, and a large chart with its table. At each
// limit of a ladder the run either ends in one line, status 1 ("out of
// memory", or a thread that cannot start), with the old files as they were
// and nothing left in TMPDIR, or writes exactly what a run without a limit
// writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "find/find_test_support.h"
#include "tests/support/sanitizer.h"

namespace vesk::findtest {
namespace {

namespace fs = std::filesystem;

// Stars spread evenly over the sky, from a fixed seed.
std::vector<StarRecord> skyStars(int count) {
  std::vector<StarRecord> stars;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < count; ++i) {
    const double raDeg = 360 * next();
    const double decDeg = std::asin(2 * next() - 1) * 180 / 3.14159265358979323846;
    stars.push_back({static_cast<std::int32_t>(raDeg * 360000),
                     static_cast<std::int32_t>((decDeg + 90) * 360000), 131123});
  }
  return stars;
}

// Targets within half a degree of the north pole.
std::string polarTargets(int count) {
  std::string list = "name,ra,dec\n";
  for (int i = 0; i < count; ++i) {
    char row[64];
    std::snprintf(row, sizeof row, "t%d,%d.%d,%.5f\n", i, (i * 37) % 360, i % 10,
                  89.5 + 0.5 * (i % 97) / 97.0);
    list += row;
  }
  return list;
}

class MemoryLimits : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    catalogue_ = new TempDir;
    writeCatalogue(catalogue_->file("cat"), skyStars(300000));
    writeFile(catalogue_->file("polar.csv"), polarTargets(3000));
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    catalogue_ = nullptr;
  }

  std::string cat() const { return catalogue_->file("cat"); }
  std::string polar() const { return catalogue_->file("polar.csv"); }

  // Runs the query with OUT/ for the output directory, its files old ones
  // before each run; limitMb 0: no limit.
  test::ProgramOutcome run(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& outputs, long limitMb) {
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    fs::create_directories(dir_.file("tmp"));
    for (const std::string& name : outputs) writeFile(dir_.file("out/" + name), "old " + name);
    test::ProgramLaunch launch;
    launch.program = VESK_FIND_BINARY;
    for (std::string argument : arguments) {
      if (argument.starts_with("OUT/")) argument.replace(0, 3, dir_.file("out"));
      launch.arguments.push_back(argument);
    }
    launch.unset = {"VESK_CATALOGUE"};
    launch.environment = {"TMPDIR=" + dir_.file("tmp")};
    if (limitMb > 0) launch.memoryLimit = limitMb << 20;
    return test::runProgram(launch);
  }

  std::map<std::string, std::string> files(const std::string& sub) const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.file(sub))) {
      found[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return found;
  }

  // Every limit of the ladder: a clean failure or the files of a run
  // without a limit.
  void sweep(const std::vector<std::string>& arguments, const std::vector<std::string>& outputs) {
    const test::ProgramOutcome free = run(arguments, outputs, 0);
    ASSERT_EQ(0, free.status) << free.errors;
    const std::map<std::string, std::string> wanted = files("out");
    std::map<std::string, std::string> old;
    for (const std::string& name : outputs) old[name] = "old " + name;
    int failed = 0;
    const long limitsMb[] = {24, 48, 64, 96, 128, 160, 192, 256, 384, 512, 768, 1024, 1536, 2048};
    for (const long limitMb : limitsMb) {
      SCOPED_TRACE(std::to_string(limitMb) + " MB");
      const test::ProgramOutcome limited = run(arguments, outputs, limitMb);
      EXPECT_TRUE(files("tmp").empty());
      if (limited.status == 0) {
        EXPECT_EQ("", limited.errors);
        EXPECT_TRUE(files("out") == wanted) << "other files than a run without a limit writes";
        continue;
      }
      ++failed;
      EXPECT_EQ(1, limited.status);
      EXPECT_TRUE(limited.errors == "vesk-find: out of memory\n" ||
                  limited.errors ==
                      "vesk-find: cannot start a thread: Resource temporarily unavailable\n")
          << limited.errors;
      EXPECT_TRUE(files("out") == old) << "the old files changed";
    }
    // The smallest limit is too small for each, the largest enough.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, static_cast<int>(std::size(limitsMb)));
    std::printf("%d of the limits ended the run, the others wrote its files\n", failed);
  }

  TempDir dir_;
  static TempDir* catalogue_;
};

TempDir* MemoryLimits::catalogue_ = nullptr;

TEST_F(MemoryLimits, ALargeConeSortedByDistance) {
  if (test::underSanitizer) GTEST_SKIP() << "the sanitizer's own memory outweighs the limit";
  sweep({"--catalogue", cat(), "--radius", "60d", "--sort", "distance", "--output", "OUT/t.csv",
         "5:36", "-1:12"},
        {"t.csv"});
}

TEST_F(MemoryLimits, ACrossMatchAroundThePole) {
  if (test::underSanitizer) GTEST_SKIP() << "the sanitizer's own memory outweighs the limit";
  sweep({"--catalogue", cat(), "--targets", polar(), "--radius", "1d", "--output", "OUT/m.fits"},
        {"m.fits"});
}

TEST_F(MemoryLimits, ALargeChartWithItsTable) {
  if (test::underSanitizer) GTEST_SKIP() << "the sanitizer's own memory outweighs the limit";
  sweep({"--catalogue", cat(), "--radius", "60d", "--output", "OUT/t.ecsv", "--chart", "OUT/c.png",
         "5:36", "-1:12"},
        {"c.png", "t.ecsv"});
}

// A thousand threads' stacks do not fit in 2 GB: the run says so in one
// line and leaves the old table.
TEST_F(MemoryLimits, ThreadsThatCannotStart) {
  if (test::underSanitizer) GTEST_SKIP() << "the sanitizer's own memory outweighs the limit";
  const test::ProgramOutcome limited = run({"--catalogue", cat(), "--targets", polar(), "--radius",
                                            "1d", "--threads", "1024", "--output", "OUT/m.csv"},
                                           {"m.csv"}, 2000000 / 1024);
  EXPECT_EQ("vesk-find: cannot start a thread: Resource temporarily unavailable\n", limited.errors);
  EXPECT_EQ(1, limited.status);
  EXPECT_EQ((std::map<std::string, std::string>{{"m.csv", "old m.csv"}}), files("out"));
  EXPECT_TRUE(files("tmp").empty());
}

}  // namespace
}  // namespace vesk::findtest
