// The listing-file question against the scan: it comes at the first star
// inside the box, whether or not the magnitude limit lists it, and only
// after the chunk that holds that star has been read whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/vesk/e2e_test_support.h"

namespace vesk::e2e {
namespace {

const std::string prompts =
    " Enter Alpha [hh:mm:ss.ss]: \n"
    " Enter Delta [dd:mm:ss.ss]: \n"
    " Enter  Size [d.d]: \n"
    "  Enter Magnitude limit [mag.mag]: \n";
const std::string question = " Enter Output File: \n";

// Zone 900: 20,000 stars (three pieces of a chunk and more) at declination
// +0.5, from right ascension 1 degree on, 10 units apart, each with only a
// red magnitude of 10.0. The box of "0:04 0:30 0.05" (ra 0.95 to 1.05, dec
// 0.45 to 0.55) holds about the first 1,800 of them.
void writeLongZone(const TempDir& dir) {
  std::vector<Star> stars;
  for (std::int32_t i = 0; i < 20000; ++i) stars.push_back({360000 + 10 * i, 32580000, 100});
  Catalogue catalogue(dir);
  catalogue.add(900, stars);
  catalogue.write();
}

TEST(DialogueScan, TheQuestionComesAtTheFirstStarAlsoWhenTheLimitListsNone) {
  TempDir dir;
  writeLongZone(dir);
  // Limit 5: the stars of magnitude 10 are not listed.
  const Outcome answered = runVesk({}, "0:04\n0:30\n0.05\n5\nlist.txt\n", dir.path());
  EXPECT_EQ(prompts + question, answered.output);
  EXPECT_EQ(0, answered.status);
  EXPECT_TRUE(std::filesystem::exists(dir.file("list.txt")));
  EXPECT_EQ("", dir.read("list.txt"));
  // The end of input at the question ends the run.
  const Outcome ended = runVesk({}, "0:04\n0:30\n0.05\n5\n", dir.path());
  EXPECT_EQ(prompts + question, ended.output);
  EXPECT_EQ(0, ended.status);
}

TEST(DialogueScan, TheQuestionComesOnlyAfterTheChunkOfTheFirstStarIsReadWhole) {
  TempDir dir;
  writeLongZone(dir);
  // The star file lacks its last record, far past the box, in the same
  // chunk as the box's stars: the run ends before the question.
  const std::string path = dir.file("cat/zone0900.cat");
  ASSERT_EQ(0, ::truncate(path.c_str(), 19999 * 12));
  for (const char* limit : {"5", "99"}) {
    SCOPED_TRACE(limit);
    const Outcome outcome =
        runVesk({}, std::string("0:04\n0:30\n0.05\n") + limit + "\nlist.txt\n", dir.path());
    EXPECT_EQ(prompts + " Fatal Error Accessing cat/zone0900.cat\n", outcome.output);
    EXPECT_EQ(1, outcome.status);
    EXPECT_FALSE(std::filesystem::exists(dir.file("list.txt")));
  }
}

TEST(DialogueScan, StarsThatTheLimitDropsTakeNoNumberInAnyZone) {
  // "0 0 1": zone 825 first (a star of magnitude 15.0, not listed below 12,
  // which brings the question), then zone 900 (10.0, listed as number 1).
  // Declinations -0.27778 and +0.27778 are 0 16' 40.00".
  TempDir dir;
  Catalogue catalogue(dir);
  catalogue.add(825, {{0, 32300000, 150}});
  catalogue.add(900, {{0, 32500000, 100}, {1000, 32500000, 130}});
  catalogue.write();
  const Outcome outcome = runVesk({}, "0\n0\n1\n12\nlist.txt\n", dir.path());
  EXPECT_EQ(prompts + question, outcome.output);
  EXPECT_EQ(0, outcome.status);
  EXPECT_EQ("     1 00 00   .000 +00 16 40.00 10.00       XR\n", dir.read("list.txt"));
  // The same query from the command line, to standard output.
  const Outcome listed = runVesk({"0", "0", "1", "12"}, "", dir.path());
  EXPECT_EQ("     1 00 00   .000 +00 16 40.00 10.00       XR\n", listed.output);
  EXPECT_EQ(0, listed.status);
}

}  // namespace
}  // namespace vesk::e2e
