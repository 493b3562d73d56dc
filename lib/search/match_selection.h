#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/cross_match_request.h"
#include "search/match_spool.h"

// Which rows a cross-match gives of the pairs it found: the mode's, the
// rows of targets without a star, and each target's measures.

namespace vesk {

// A row of a cross-match: a pair, or a target without a star (star false,
// match.star zeroed), with its target's measures when they are asked for.
struct SelectedRow {
  Match match;
  bool star = false;
  std::int64_t nMatches = 0;  // the stars within the target's radius
  double distNextArcsec = 0;  // to the second nearest of them; NaN when there is none
};

// Whether the matching may keep only each target's nearest star: all that
// request's rows need of its pairs.
bool keepsNearestOnly(const CrossMatchRequest& request);

// The symmetric pairs of pairs (MatchMode::symmetric), each pair once and
// every target below targetCount: every pair taken by increasing distance,
// then target, then star id, and kept when neither its target nor its star
// is in a pair kept before it; in the order of matchBefore. Reorders
// pairs.
std::vector<Match> symmetricPairs(std::vector<Match>& pairs, std::uint64_t targetCount);

// The rows of a cross-match chosen from its pairs as a MatchSpool gives
// them (by target, then distance, then star id), in that order: with
// MatchMode::all every pair, with nearest each target's first, with
// symmetric the pairs kept as MatchMode says (which needs every pair in
// memory first, 48 bytes each); with unmatched a row of its own for each
// target that has none, in its place among them, and with unmatchedOnly
// those rows alone. A target's measures count every pair of the target
// (with all, a target's pairs are held in memory until its last has come).
class MatchSelection {
 public:
  MatchSelection(const CrossMatchRequest& request, std::uint64_t targetCount);

  // The next row; false after the last, and when the spool cannot be read
  // (its status then says why).
  bool next(MatchSpool& spool, SelectedRow& row);

 private:
  // The next pair of the spool.
  bool nextPair(MatchSpool& spool, Match& pair);
  // The next row of a pair chosen by the mode, with its measures.
  bool nextChosen(MatchSpool& spool, SelectedRow& row);
  // Every pair read, the symmetric pairs chosen.
  void chooseSymmetric(MatchSpool& spool);

  MatchMode mode_;
  bool unmatched_;
  bool unmatchedOnly_;
  bool measures_;
  std::uint64_t targetCount_;
  std::uint64_t begun_ = 0;  // targets whose rows have begun
  bool haveChosen_ = false;
  SelectedRow chosen_;
  // The pair read ahead of the target in hand.
  bool havePending_ = false;
  bool ended_ = false;
  Match pending_{};
  // MatchMode::all with measures: the pairs of the target in hand.
  std::vector<Match> group_;
  std::size_t groupAt_ = 0;
  // MatchMode::symmetric: the pairs kept, by target, and every target's
  // measures (with measures).
  bool symmetricChosen_ = false;
  std::vector<Match> kept_;
  std::size_t keptAt_ = 0;
  std::vector<std::int64_t> counts_;
  std::vector<double> seconds_;
};

}  // namespace vesk
