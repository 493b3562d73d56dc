/*
 * Turns the pairs read from a spool into the rows of a cross-match result, one row a call, in
 * rising order of target. next asks nextChosen for the coming pair that the match mode keeps, and
 * fills the targets skipped on the way with rows without a star when these are wanted. The modes
 * all and nearest stream, holding at most one target's pairs and one pair read ahead; symmetric
 * reads the whole spool first. The spool must give its pairs by target, then by distance.
 */
#include "search/match_selection.h"

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// The order in which symmetric pairs are taken: by distance, then target,
// then star id.
bool closerPair(const Match& a, const Match& b) {
  if (a.star.distArcsec != b.star.distArcsec) return a.star.distArcsec < b.star.distArcsec;
  if (a.target != b.target) return a.target < b.target;
  return starId(a.star) < starId(b.star);
}

}  // namespace

// Greedy: the closest pair left is kept if neither its target nor its star is taken. With A-x at
// 1.0, B-x at 1.5 and A-y at 2.0, only A-x is kept, and B ends without a star. Reorders pairs;
// every target must be below targetCount.
std::vector<Match> symmetricPairs(std::vector<Match>& pairs, std::uint64_t targetCount) {
  std::vector<std::int64_t> stars;
  stars.reserve(pairs.size());
  for (const Match& pair : pairs) stars.push_back(starId(pair.star));
  std::sort(stars.begin(), stars.end());
  stars.erase(std::unique(stars.begin(), stars.end()), stars.end());
  std::sort(pairs.begin(), pairs.end(), closerPair);
  std::vector<bool> starTaken(stars.size(), false);
  std::vector<bool> targetTaken(targetCount, false);
  std::vector<Match> kept;
  for (const Match& pair : pairs) {
    const auto star = static_cast<std::size_t>(
        std::lower_bound(stars.begin(), stars.end(), starId(pair.star)) - stars.begin());
    if (targetTaken[pair.target] || starTaken[star]) continue;
    targetTaken[pair.target] = true;
    starTaken[star] = true;
    kept.push_back(pair);
  }
  std::sort(kept.begin(), kept.end(), matchBefore);
  return kept;
}

// A symmetric match needs the farther pairs too, as a target's nearest star may go to another
// target. Measures need them for the count and the second distance.
bool keepsNearestOnly(const CrossMatchRequest& request) {
  if (request.match == MatchMode::symmetric) return false;
  return request.unmatchedOnly || (request.match == MatchMode::nearest && !request.measures);
}

MatchSelection::MatchSelection(const CrossMatchRequest& request, std::uint64_t targetCount)
    : mode_(request.match),
      unmatched_(request.unmatched || request.unmatchedOnly),
      unmatchedOnly_(request.unmatchedOnly),
      measures_(request.measures),
      targetCount_(targetCount) {}

bool MatchSelection::nextPair(MatchSpool& spool, Match& pair) {
  if (havePending_) {
    havePending_ = false;
    pair = pending_;
    return true;
  }
  if (ended_) return false;
  if (spool.next(pair)) return true;
  // Remembered because next comes back here for each unmatched target after the last pair.
  ended_ = true;
  return false;
}

void MatchSelection::chooseSymmetric(MatchSpool& spool) {
  symmetricChosen_ = true;
  std::vector<Match> pairs;
  for (Match pair{}; nextPair(spool, pair);) pairs.push_back(pair);
  if (measures_) {
    counts_.assign(targetCount_, 0);
    seconds_.assign(targetCount_, none);
    // The spool's order: each target's pairs by distance.
    for (const Match& pair : pairs) {
      // Counts every pair, kept or not.
      if (++counts_[pair.target] == 2) seconds_[pair.target] = pair.star.distArcsec;
    }
  }
  kept_ = symmetricPairs(pairs, targetCount_);
}

bool MatchSelection::nextChosen(MatchSpool& spool, SelectedRow& row) {
  row.star = true;
  row.nMatches = 0;
  row.distNextArcsec = none;
  switch (mode_) {
    case MatchMode::all:
      if (!measures_) return nextPair(spool, row.match);
      if (groupAt_ == group_.size()) {
        group_.clear();
        groupAt_ = 0;
        Match pair{};
        if (!nextPair(spool, pair)) return false;
        group_.push_back(pair);
        // The count is known only once the next target's first pair turns up, which is put back
        // for the next group. Distances 0.4, 0.9 and 1.3 give three rows, each with count 3 and
        // next distance 0.9.
        while (nextPair(spool, pair)) {
          if (pair.target != group_.front().target) {
            pending_ = pair;
            havePending_ = true;
            break;
          }
          group_.push_back(pair);
        }
      }
      row.match = group_[groupAt_++];
      row.nMatches = static_cast<std::int64_t>(group_.size());
      if (group_.size() > 1) row.distNextArcsec = group_[1].star.distArcsec;
      return true;
    case MatchMode::nearest: {
      if (!nextPair(spool, row.match)) return false;
      row.nMatches = 1;
      Match pair{};
      while (nextPair(spool, pair)) {
        if (pair.target != row.match.target) {
          pending_ = pair;
          havePending_ = true;
          break;
        }
        if (++row.nMatches == 2) row.distNextArcsec = pair.star.distArcsec;
      }
      return true;
    }
    case MatchMode::symmetric:
      if (!symmetricChosen_) {
        chooseSymmetric(spool);
        if (!spool.status().ok()) return false;
      }
      if (keptAt_ == kept_.size()) return false;
      row.match = kept_[keptAt_++];
      if (measures_) {
        row.nMatches = counts_[row.match.target];
        row.distNextArcsec = seconds_[row.match.target];
      }
      return true;
  }
  return false;
}

bool MatchSelection::next(MatchSpool& spool, SelectedRow& row) {
  for (;;) {
    if (!haveChosen_) {
      haveChosen_ = nextChosen(spool, chosen_);
      // A failed read must not pass for the end, or the targets left would be reported as
      // unmatched.
      if (!haveChosen_ && !spool.status().ok()) return false;
    }
    // begun_ is the first target not yet dealt with. With 5 targets and pairs for 1 and 3, targets
    // 0, 2 and 4 get rows without a star.
    const std::uint64_t upTo = haveChosen_ ? chosen_.match.target : targetCount_;
    if (unmatched_ && begun_ < upTo) {
      row = SelectedRow{Match{begun_, {}}, false, 0, none};
      // A target left over here may still have pairs, their stars all taken by others.
      if (mode_ == MatchMode::symmetric && measures_) {
        row.nMatches = counts_[begun_];
        row.distNextArcsec = seconds_[begun_];
      }
      ++begun_;
      return true;
    }
    if (!haveChosen_) return false;
    haveChosen_ = false;
    begun_ = chosen_.match.target + 1;
    if (unmatchedOnly_) continue;
    row = chosen_;
    return true;
  }
}

}  // namespace vesk
