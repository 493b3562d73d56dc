/*
 * Checks the spool from outside: matches go in through add, finish readies them, and drained reads
 * them back for comparison with a known order. The memory bound given to each spool decides the
 * path taken, either through runs in a temporary file or wholly in memory. The last test makes the
 * file impossible to create and follows the failure through add, failed and finish.
 */
#include "search/match_spool.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <thread>

namespace vesk {
namespace {

// The record number also serves as the right ascension, so a star's contents follow from its id
// and a mix-up of records shows in same.
Match matchOf(std::uint64_t target, double dist, std::int32_t zone, std::int64_t record) {
  return Match{target, FoundStar{{static_cast<std::int32_t>(record), 1, 2}, zone, record, dist, 0}};
}

// Ends at the last match and at a read failure alike; only status tells the two apart.
std::vector<Match> drained(MatchSpool& spool) {
  std::vector<Match> all;
  Match match{};
  while (spool.next(match)) all.push_back(match);
  return all;
}

// Stricter than the spool's own test for a repeated pair: distance and right ascension must agree
// as well.
bool same(const Match& a, const Match& b) {
  return a.target == b.target && a.star.distArcsec == b.star.distArcsec &&
         starId(a.star) == starId(b.star) && a.star.record.ra == b.star.record.ra;
}

// Matches from four threads, in batches, with room in memory for a few
// dozen: sorted runs in the file, merged back into one order, each pair
// once.
TEST(MatchSpool, GivesEveryPairOnceInOrderFromRunsOfTheFile) {
  std::vector<std::vector<Match>> perThread(4);
  std::vector<Match> all;
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    // Few distances, so that ties are settled by the id.
    const Match match = matchOf(random() % 300, static_cast<double>(random() % 5),
                                static_cast<std::int32_t>(random() % 24), random() % 50 + 1);
    // Dealt out in turn, 5000 to each thread, so equal pairs can reach the spool from different
    // threads and end in different runs.
    perThread[static_cast<std::size_t>(i) % 4].push_back(match);
    all.push_back(match);
  }
  // std::unique removes only neighbours, so the expected list has to be sorted first.
  std::sort(all.begin(), all.end(), matchBefore);
  all.erase(std::unique(all.begin(), all.end(), same), all.end());

  // The thread count stays at its default of 1, so a run is the full 40 matches although four
  // threads add. The 20000 matches then make 500 runs, well over the 100 asked for below.
  MatchSpool spool(40 * sizeof(Match));
  std::vector<std::thread> threads;
  for (std::vector<Match>& mine : perThread) {
    threads.emplace_back([&spool, &mine] {
      std::vector<Match> batch;
      for (std::size_t i = 0; i < mine.size(); ++i) {
        batch.push_back(mine[i]);
        if (batch.size() == 1 + i % 97) spool.add(batch);
      }
      spool.add(batch);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(spool.runsWritten(), 100u);
  ASSERT_TRUE(spool.finish().ok());
  const std::vector<Match> back = drained(spool);
  ASSERT_EQ(all.size(), back.size());
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(same(all[i], back[i])) << i;
  EXPECT_TRUE(spool.status().ok());
}

TEST(MatchSpool, OrderOfTargetsDistancesAndIds) {
  MatchSpool spool;
  // Six matches go in and five come out, as star 9 of zone 0 is there twice for target 1. At
  // distance 2.0 it precedes star 1 of zone 3: the zone weighs more than the record number in the
  // order of ids.
  std::vector<Match> batch{matchOf(2, 1.0, 0, 5), matchOf(1, 3.0, 0, 1), matchOf(1, 2.0, 3, 1),
                           matchOf(1, 2.0, 0, 9), matchOf(1, 2.0, 0, 9), matchOf(0, 9.0, 23, 1)};
  spool.add(batch);
  EXPECT_TRUE(batch.empty());
  ASSERT_TRUE(spool.finish().ok());
  EXPECT_EQ(0u, spool.runsWritten());
  const std::vector<Match> back = drained(spool);
  ASSERT_EQ(5u, back.size());
  EXPECT_TRUE(same(matchOf(0, 9.0, 23, 1), back[0]));
  EXPECT_TRUE(same(matchOf(1, 2.0, 0, 9), back[1]));
  EXPECT_TRUE(same(matchOf(1, 2.0, 3, 1), back[2]));
  EXPECT_TRUE(same(matchOf(1, 3.0, 0, 1), back[3]));
  EXPECT_TRUE(same(matchOf(2, 1.0, 0, 5), back[4]));
}

TEST(MatchSpool, ATemporaryFileThatCannotBeMade) {
  const char* before = std::getenv("TMPDIR");
  // A copy, because the setenv below may invalidate the pointer that getenv gave.
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TMPDIR", "/nonexistent/dir", 1);
  // Room for two: the first two of the three matches fill a run, and writing it is what fails.
  MatchSpool spool(2 * sizeof(Match));
  std::vector<Match> batch{matchOf(0, 1, 0, 1), matchOf(0, 2, 0, 2), matchOf(0, 3, 0, 3)};
  const SearchStatus added = spool.add(batch);
  // TMPDIR belongs to the whole process, so it is put back before any check, and unset again if it
  // was not set.
  if (before != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  const std::string words =
      "cannot write a temporary file in /nonexistent/dir (No such file or directory)";
  EXPECT_EQ(SearchFailure::temporaryFile, added.failure);
  EXPECT_EQ(words, added.words);
  EXPECT_TRUE(spool.failed());
  // finish gives the failure kept from add and starts no merge.
  EXPECT_EQ(words, spool.finish().words);
}

}  // namespace
}  // namespace vesk
