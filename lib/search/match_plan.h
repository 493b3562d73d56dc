#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "catalogue/ra_search.h"
#include "catalogue/star_file.h"
#include "catalogue/star_scan.h"
#include "search/match_target.h"

// What a cross-match reads of one zone and how it cuts the work: the pieces
// of the targets' cones in the zone, the ranges of records around them, and
// the pieces of work that threads take.

namespace vesk {

// One piece of one target's cone in one zone: the box that the cone search
// scans (record units, inclusive) and the bins it reads (1 to 96).
struct Interval {
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int32_t spdLow;
  std::int32_t spdHigh;
  std::uint32_t target;
  std::uint8_t binFirst;
  std::uint8_t binLast;
};

// Whether an interval holds every right ascension of every bin: a cone
// around a pole, or wider than the circle.
constexpr bool coversCircle(const Interval& interval) {
  return interval.raLow <= 0 && interval.raHigh >= fullCircle - 1 && interval.binFirst == 1 &&
         interval.binLast == binCount;
}

// A zone and an interval in it.
struct ZoneInterval {
  int zoneIndex;
  Interval interval;
};

// Appends to out the intervals of the cone of target (index: its place in
// the list) in every zone it touches: the pieces of its cone search.
void coneIntervals(const Target& target, std::uint32_t index, std::vector<ZoneInterval>& out);

// Bands of south polar distance that cut a zone, twice as tall as the box
// of its typical target: a record is tried only against the intervals of its
// own band. Which band a distance falls in grows with it (never falls), so
// an interval from spdLow to spdHigh lies in the bands of those two and
// those between, and a record inside it in one of them.
class Stripes {
 public:
  Stripes() = default;
  // Bands of height units (at least 1) from the zone's lower edge.
  Stripes(int zoneIndex, std::int32_t height);
  std::int32_t count() const { return count_; }
  std::int32_t of(std::int32_t spd) const {
    const std::int32_t offset = std::min(std::max(spd, base_), base_ + zoneHeight) - base_;
    const auto band = static_cast<std::int32_t>(static_cast<float>(offset) * scale_);
    return std::min(band, count_ - 1);
  }
  std::int32_t base() const { return base_; }
  float scale() const { return scale_; }

 private:
  std::int32_t base_ = 0;
  float scale_ = 0;
  std::int32_t count_ = 1;
};

// A run of consecutive bins that some target reads, where its records are.
struct BinRun {
  std::int32_t binFirst;
  std::int32_t binLast;
  RecordSpan records;
};

// The records one thread reads and matches at once: a part of a run, and
// the intervals that can hold them.
struct MatchPiece {
  std::size_t run;        // in the zone's runs
  std::int64_t position;  // in the star file
  std::int64_t count;
  std::int32_t raFirst;  // the right ascensions its records lie between
  std::int32_t raLast;
  std::size_t intervalsBegin;  // in the plan's pieceIntervals
  std::size_t intervalsEnd;
};

// How a zone's records are cut into pieces.
struct PieceSizes {
  std::int64_t mostRecords;  // records of a piece at most
  // A piece's work: its records and, for each interval it holds, so many
  // records more. Pieces are cut to about targetWork.
  std::int64_t intervalWork = 16;
  std::int64_t targetWork = std::int64_t{1} << 20;
  // Ranges less than so many records apart are read as one.
  std::int64_t mergeGap = 4096;
};

// Records of a run that intervals need, read as one: those from first to
// end (records of the run ahead of them), all of right ascension raLow to
// raHigh.
struct RecordRange {
  std::size_t run;
  std::int64_t first;
  std::int64_t end;
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int64_t intervals;  // that need it
};

struct ZonePlan {
  int zoneIndex = 0;
  std::vector<Interval> intervals;  // all but full: by raLow, then target
  std::vector<Interval> full;       // those that cover the circle
  Stripes stripes;
  // Intervals taller than this are tried against every record of a piece
  // rather than put in their stripes.
  std::int32_t tallHeight = 0;
  // The full intervals of stripe s (indices in full) are
  // fullInStripe[fullStripeStart[s]] up to fullInStripe[fullStripeStart[s + 1]];
  // the tall ones are in fullTall alone.
  std::vector<std::size_t> fullStripeStart;
  std::vector<std::uint32_t> fullInStripe;
  std::vector<std::uint32_t> fullTall;
  std::vector<BinRun> runs;                   // by bin
  std::vector<RecordRange> ranges;            // by place in the file
  std::vector<MatchPiece> pieces;             // by place in the file
  std::vector<std::uint32_t> pieceIntervals;  // indices in intervals, by raLow

  bool touched() const { return !intervals.empty() || !full.empty(); }
  // The work of its ranges, as sizes counts it.
  std::int64_t work(const PieceSizes& sizes) const;
};

// The bins of the zone (1 to 96, at [bin - 1]) that some interval reads.
std::array<bool, binCount> binsRead(const std::vector<Interval>& intervals);

// The order of a zone's intervals: by raLow, then target.
constexpr bool startsBefore(const Interval& a, const Interval& b) {
  return a.raLow != b.raLow ? a.raLow < b.raLow : a.target < b.target;
}

// Takes intervals (in startsBefore's order) into plan, those that cover
// the circle set apart; picks the stripes and the runs of bins, and puts
// the full intervals in their stripes. Every index fits in 32 bits: a zone
// holds at most two intervals of each target.
void arrangeIntervals(ZonePlan& plan, std::vector<Interval> intervals,
                      const AcceleratorTable& table);

// The ranges of records that the plan's intervals need, found in file
// (which holds every run: checked before), ranges less than mergeGap
// records apart read as one. Gives ok, or cannotRead when a read fails.
ScanStatus findRanges(ZonePlan& plan, const StarFile& file, const AcceleratorTable& table,
                      std::int64_t mergeGap);

// Cuts the plan's ranges into pieces of about sizes.targetWork and at most
// sizes.mostRecords records, with the intervals each needs; a piece that
// none needs is left out. Gives ok, or cannotRead when a read fails.
ScanStatus cutPieces(ZonePlan& plan, const StarFile& file, const PieceSizes& sizes);

}  // namespace vesk
