#include "search/match_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vesk {
namespace {

// Five targets (0 to 4) and four stars (1 to 4): target 0 has stars 1 and
// 2, target 1 stars 1 and 3, target 3 stars 2, 3 and 4; targets 2 and 4
// none. Taken by distance, the symmetric pairs are 1-1 (0.5") and 3-2
// (1.5"): target 0's stars are both in pairs closer than its own.
struct Pair {
  std::uint64_t target;
  std::int64_t star;
  double distArcsec;
};
const Pair pairs[] = {{3, 4, 4.0}, {0, 1, 1.0}, {1, 3, 3.0}, {3, 2, 1.5},
                      {0, 2, 2.0}, {1, 1, 0.5}, {3, 3, 2.5}};
constexpr std::uint64_t targetCount = 5;

// The rows of request, each "target:star" ("target:-" without a star), with
// "(n_matches,dist_next)" after it with measures.
std::string rowsOf(const CrossMatchRequest& request) {
  MatchSpool spool;
  std::vector<Match> batch;
  for (const Pair& pair : pairs) {
    batch.push_back(Match{pair.target, FoundStar{{1, 2, 3}, 0, pair.star, pair.distArcsec, 0}});
  }
  EXPECT_TRUE(spool.add(batch).ok());
  EXPECT_TRUE(spool.finish().ok());
  MatchSelection selection(request, targetCount);
  std::string rows;
  SelectedRow row;
  while (selection.next(spool, row)) {
    if (!rows.empty()) rows += ' ';
    rows += std::to_string(row.match.target) + ":" +
            (row.star ? std::to_string(starId(row.match.star)) : "-");
    if (request.measures) {
      char next[32] = "-";
      if (!std::isnan(row.distNextArcsec))
        std::snprintf(next, sizeof next, "%g", row.distNextArcsec);
      rows += "(" + std::to_string(row.nMatches) + "," + next + ")";
    }
  }
  EXPECT_TRUE(spool.status().ok());
  return rows;
}

TEST(MatchSelection, EachModeWithAndWithoutTheTargetsWithoutAStar) {
  struct Case {
    MatchMode match;
    bool unmatched;
    bool unmatchedOnly;
    bool measures;
    const char* want;
  };
  const Case cases[] = {
      {MatchMode::all, false, false, false, "0:1 0:2 1:1 1:3 3:2 3:3 3:4"},
      {MatchMode::all, true, false, false, "0:1 0:2 1:1 1:3 2:- 3:2 3:3 3:4 4:-"},
      {MatchMode::all, false, false, true,
       "0:1(2,2) 0:2(2,2) 1:1(2,3) 1:3(2,3) 3:2(3,2.5) 3:3(3,2.5) 3:4(3,2.5)"},
      {MatchMode::nearest, false, false, false, "0:1 1:1 3:2"},
      {MatchMode::nearest, true, false, true, "0:1(2,2) 1:1(2,3) 2:-(0,-) 3:2(3,2.5) 4:-(0,-)"},
      {MatchMode::symmetric, false, false, false, "1:1 3:2"},
      {MatchMode::symmetric, true, false, true, "0:-(2,2) 1:1(2,3) 2:-(0,-) 3:2(3,2.5) 4:-(0,-)"},
      {MatchMode::all, false, true, false, "2:- 4:-"},
      {MatchMode::nearest, false, true, true, "2:-(0,-) 4:-(0,-)"},
      {MatchMode::symmetric, false, true, false, "0:- 2:- 4:-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    CrossMatchRequest request;
    request.match = c.match;
    request.unmatched = c.unmatched;
    request.unmatchedOnly = c.unmatchedOnly;
    request.measures = c.measures;
    EXPECT_EQ(c.want, rowsOf(request));
  }
}

// Only what the selection needs is gathered: the nearest of each target
// suffices for nearest without measures and for the targets without a
// star, but not for measures or symmetric pairs.
TEST(MatchSelection, WhenTheNearestStarsSuffice) {
  struct Case {
    MatchMode match;
    bool unmatchedOnly;
    bool measures;
    bool want;
  };
  const Case cases[] = {
      {MatchMode::all, false, false, false},       {MatchMode::nearest, false, false, true},
      {MatchMode::nearest, false, true, false},    {MatchMode::all, true, false, true},
      {MatchMode::symmetric, false, false, false}, {MatchMode::symmetric, true, false, false},
  };
  for (const Case& c : cases) {
    CrossMatchRequest request;
    request.match = c.match;
    request.unmatchedOnly = c.unmatchedOnly;
    request.measures = c.measures;
    EXPECT_EQ(c.want, keepsNearestOnly(request));
  }
}

}  // namespace
}  // namespace vesk
