// vesk-find's orders: --sort none (the catalogue's), and a full sort through
// its temporary file in TMPDIR, which gives the rows of a sort in memory and
// fails in one line when TMPDIR fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "find/find_test_support.h"

namespace vesk::findtest {
namespace {

const std::vector<std::string> orion = {"--catalogue", VESK_SAMPLE_DIR, "--format",
                                        "csv",         "5:36",          "-1:12"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The lines of a text after its first.
std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) rows.push_back(line);
  return rows;
}

// A cone in the catalogue's order is the cone's stars by id; a box's is its
// default order.
TEST(SortE2e, NoneIsTheCataloguesOrder) {
  const ProgramRun byDistance = runFind(with(orion, {"--radius", "10d"}));
  const ProgramRun none = runFind(with(orion, {"--radius", "10d", "--sort", "none"}));
  ASSERT_EQ(0, none.status) << none.errors;
  std::vector<std::string> want = rowsOf(byDistance.output);
  ASSERT_GT(want.size(), 100u);
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    return std::stoll(a) < std::stoll(b);
  });
  EXPECT_EQ(want, rowsOf(none.output));
  EXPECT_NE(rowsOf(byDistance.output), rowsOf(none.output));
  EXPECT_EQ(runFind(with(orion, {"--box", "8d"})).output,
            runFind(with(orion, {"--box", "8d", "--sort", "none"})).output);
}

// Every key, the whole sky of the sample: a few kilobytes of memory
// make dozens of runs in TMPDIR, merged into the same bytes; nothing stays
// in TMPDIR.
TEST(SortE2e, ASortThroughTheTemporaryFileIsTheSortInMemory) {
  TempDir tmp;
  for (const char* key : {"distance", "ra", "dec", "red", "blue", "combined"}) {
    SCOPED_TRACE(key);
    const std::vector<std::string> query = with(orion, {"--radius", "180d", "--sort", key});
    const ProgramRun inMemory = runFind(query);
    ASSERT_EQ(0, inMemory.status) << inMemory.errors;
    Launch spooled;
    spooled.arguments = query;
    spooled.environment = {{"VESK_FIND_SORT_MEMORY", "4000"}, {"TMPDIR", tmp.path()}};
    const ProgramRun run = runProgram(spooled);
    EXPECT_EQ(0, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
    EXPECT_TRUE(inMemory.output == run.output);
    EXPECT_EQ(std::vector<std::string>{}, namesIn(tmp.path()));
  }
}

// A TMPDIR that fills, or cannot hold a file at all: one line naming it,
// status 1, no table and nothing in TMPDIR.
TEST(SortE2e, ATemporaryDirectoryThatFills) {
  struct Case {
    const char* failedCall;  // of TMPDIR's calls: 1 opens the file, 2 is its first write
    const char* cause;
  };
  const Case cases[] = {{"2", "No space left on device"}, {"1", "Input/output error"}};
  // Under AddressSanitizer the fault library comes before its runtime.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    TempDir dir;
    std::filesystem::create_directories(dir.file("tmp"));
    std::filesystem::create_directories(dir.file("out"));
    Launch launch;
    launch.arguments =
        with(orion, {"--radius", "180d", "--sort", "ra", "--output", dir.file("out/sky.csv")});
    launch.environment = {{"VESK_FIND_SORT_MEMORY", "4000"}, {"TMPDIR", dir.file("tmp")},
                          {"LD_PRELOAD", VESK_FAULT_SHIM},   {"VESK_FAULT_WATCH", dir.file("tmp")},
                          {"VESK_FAULT_FAIL", c.failedCall}, {"ASAN_OPTIONS", asanOptions}};
    const ProgramRun run = runProgram(launch);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(
        "vesk-find: cannot write a temporary file in " + dir.file("tmp") + " (" + c.cause + ")\n",
        run.errors);
    EXPECT_EQ(std::vector<std::string>{}, namesIn(dir.file("out")));
    EXPECT_EQ(std::vector<std::string>{}, namesIn(dir.file("tmp")));
  }
}

}  // namespace
}  // namespace vesk::findtest
