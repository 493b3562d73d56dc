#include "search/match_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "catalogue/cio.h"
#include "search/search_plan.h"

namespace vesk {

namespace {

// Stripes a zone is cut into at most.
constexpr std::int32_t mostStripes = 32768;
// An interval in more stripes than this is tried against every record.
constexpr std::int32_t tallStripes = 24;

// Where each bin of a run ends, in records of the run; the bins follow one
// another as the table counts them (a count below nothing as none).
std::array<std::int64_t, binCount + 1> binEnds(const BinRun& run, const AcceleratorTable& table) {
  std::array<std::int64_t, binCount + 1> ends{};
  std::int64_t end = 0;
  for (std::int32_t b = run.binFirst; b <= run.binLast; ++b) {
    end += std::max<std::int64_t>(table.accCount[static_cast<std::size_t>(b - 1)], 0);
    ends[static_cast<std::size_t>(b)] = std::min(end, run.records.count);
  }
  return ends;
}

// A range of records that intervals of one run need, before it is found in
// the file: right ascensions from raLow to raHigh in bins binFirst to
// binLast.
struct Group {
  std::size_t run;
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int32_t binFirst;
  std::int32_t binLast;
  std::int64_t intervals;
};

}  // namespace

void coneIntervals(const Target& target, std::uint32_t index, std::vector<ZoneInterval>& out) {
  ConePieces pieces;
  planConeInto(target.raDeg, target.decDeg, target.radiusDeg, pieces);
  for (std::size_t p = 0; p < pieces.count; ++p) {
    const ScanPiece& piece = pieces.pieces[p];
    const Box box = boxLimits(piece.raStart, piece.raEnd, piece.decLow, piece.decHigh);
    out.push_back({piece.zoneIndex,
                   {box.raLow, box.raHigh, box.spdLow, box.spdHigh, index,
                    static_cast<std::uint8_t>(binOf(piece.raStart)),
                    static_cast<std::uint8_t>(binOf(piece.raEnd))}});
  }
}

Stripes::Stripes(int zoneIndex, std::int32_t height)
    : base_(zoneIndex * zoneHeight),
      scale_(1.0f / static_cast<float>(std::max(height, 1))),
      count_(0) {
  count_ = static_cast<std::int32_t>(static_cast<float>(zoneHeight) * scale_) + 1;
}

std::array<bool, binCount> binsRead(const std::vector<Interval>& intervals) {
  std::array<bool, binCount> read{};
  for (const Interval& interval : intervals) {
    for (std::int32_t b = interval.binFirst; b <= interval.binLast; ++b) {
      read[static_cast<std::size_t>(b - 1)] = true;
    }
  }
  return read;
}

void arrangeIntervals(ZonePlan& plan, std::vector<Interval> intervals,
                      const AcceleratorTable& table) {
  std::array<bool, binCount> read = binsRead(intervals);
  plan.runs.clear();
  for (std::int32_t b = 1; b <= binCount; ++b) {
    if (!read[static_cast<std::size_t>(b - 1)]) continue;
    std::int32_t last = b;
    while (last < binCount && read[static_cast<std::size_t>(last)]) ++last;
    plan.runs.push_back({b, last, binSpan(table, b, last)});
    b = last;
  }

  // The stripes: twice as tall as the typical box, so that a box lies in
  // one or two. Records lie far apart in a stripe, and an interval costs a
  // visit to its stripe whether a record falls in it or not: fewer stripes
  // an interval means fewer visits, while what a record is tried against
  // stays a small fraction of a box.
  std::vector<std::int32_t> heights;
  const std::size_t step = std::max<std::size_t>(intervals.size() / 4096, 1);
  for (std::size_t i = 0; i < intervals.size(); i += step) {
    heights.push_back(intervals[i].spdHigh - intervals[i].spdLow + 1);
  }
  std::int32_t height = zoneHeight / mostStripes + 1;
  if (!heights.empty()) {
    std::nth_element(heights.begin(),
                     heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                     heights.end());
    height = std::max(height, heights[heights.size() / 2] * 2);
  }
  plan.stripes = Stripes(plan.zoneIndex, height);
  plan.tallHeight = tallStripes * height;

  const auto full = std::stable_partition(intervals.begin(), intervals.end(),
                                          [](const Interval& i) { return !coversCircle(i); });
  plan.full.assign(full, intervals.end());
  intervals.erase(full, intervals.end());
  plan.intervals = std::move(intervals);

  plan.fullTall.clear();
  plan.fullInStripe.clear();
  plan.fullStripeStart.assign(static_cast<std::size_t>(plan.stripes.count()) + 1, 0);
  const auto eachStripe = [&plan](const Interval& interval, auto&& take) {
    for (std::int32_t s = plan.stripes.of(interval.spdLow); s <= plan.stripes.of(interval.spdHigh);
         ++s) {
      take(static_cast<std::size_t>(s));
    }
  };
  for (std::uint32_t f = 0; f < plan.full.size(); ++f) {
    const Interval& interval = plan.full[f];
    if (interval.spdHigh - interval.spdLow > plan.tallHeight) {
      plan.fullTall.push_back(f);
    } else {
      eachStripe(interval, [&](std::size_t s) { ++plan.fullStripeStart[s + 1]; });
    }
  }
  for (std::size_t s = 1; s < plan.fullStripeStart.size(); ++s) {
    plan.fullStripeStart[s] += plan.fullStripeStart[s - 1];
  }
  plan.fullInStripe.resize(plan.fullStripeStart.back());
  std::vector<std::size_t> filled(plan.fullStripeStart.begin(), plan.fullStripeStart.end() - 1);
  for (std::uint32_t f = 0; f < plan.full.size(); ++f) {
    const Interval& interval = plan.full[f];
    if (interval.spdHigh - interval.spdLow > plan.tallHeight) continue;
    eachStripe(interval, [&](std::size_t s) { plan.fullInStripe[filled[s]++] = f; });
  }
}

ScanStatus findRanges(ZonePlan& plan, const StarFile& file, const AcceleratorTable& table,
                      std::int64_t mergeGap) {
  plan.ranges.clear();
  std::array<std::size_t, binCount + 1> runOfBin{};
  for (std::size_t r = 0; r < plan.runs.size(); ++r) {
    for (std::int32_t b = plan.runs[r].binFirst; b <= plan.runs[r].binLast; ++b) {
      runOfBin[static_cast<std::size_t>(b)] = r;
    }
  }
  // Records a right ascension unit of a bin holds, as its count says.
  const auto density = [&table](std::int32_t ra) {
    const std::int32_t bin = std::clamp(ra / binWidth, 0, binCount - 1);
    return std::max<double>(table.accCount[static_cast<std::size_t>(bin)], 0) / binWidth;
  };

  // Each run's groups, in the order of their start.
  std::vector<std::vector<Group>> groups(plan.runs.size());
  if (!plan.full.empty()) {
    // Every record of the zone is needed (every bin is then one run).
    for (std::size_t r = 0; r < plan.runs.size(); ++r) {
      groups[r].push_back({r, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max() - 1, plan.runs[r].binFirst,
                           plan.runs[r].binLast, static_cast<std::int64_t>(plan.intervals.size())});
    }
  } else {
    for (const Interval& interval : plan.intervals) {
      std::vector<Group>& mine = groups[runOfBin[interval.binFirst]];
      if (!mine.empty()) {
        Group& last = mine.back();
        const double gap =
            (static_cast<double>(interval.raLow) - last.raHigh) * density(last.raHigh);
        if (gap < static_cast<double>(mergeGap)) {
          last.raHigh = std::max(last.raHigh, interval.raHigh);
          last.binFirst = std::min<std::int32_t>(last.binFirst, interval.binFirst);
          last.binLast = std::max<std::int32_t>(last.binLast, interval.binLast);
          ++last.intervals;
          continue;
        }
      }
      mine.push_back({runOfBin[interval.binFirst], interval.raLow, interval.raHigh,
                      interval.binFirst, interval.binLast, 1});
    }
  }

  // Each run's groups found in the file at once: where each begins and
  // where the records past it begin.
  std::vector<std::int64_t> keys;
  std::vector<std::int64_t> places;
  for (std::size_t r = 0; r < plan.runs.size(); ++r) {
    const BinRun& run = plan.runs[r];
    const std::vector<Group>& mine = groups[r];
    if (mine.empty()) continue;
    keys.clear();
    for (const Group& group : mine) {
      keys.push_back(group.raLow);
      keys.push_back(std::int64_t{group.raHigh} + 1);
    }
    // A group begins past the end of the one before, but the keys of a
    // search must go up whatever.
    for (std::size_t k = 1; k < keys.size(); ++k) keys[k] = std::max(keys[k], keys[k - 1]);
    places.resize(keys.size());
    const ScanStatus status =
        raLowerBounds(file, run.records, keys.data(), keys.size(), places.data());
    if (status != ScanStatus::ok) return status;
    const std::array<std::int64_t, binCount + 1> ends = binEnds(run, table);
    const auto binStart = [&](std::int32_t bin) {
      return bin == run.binFirst ? 0 : ends[static_cast<std::size_t>(bin - 1)];
    };
    std::int64_t covered = 0;  // records of the run already in a range
    for (std::size_t g = 0; g < mine.size(); ++g) {
      const Group& group = mine[g];
      const std::int64_t first = std::max({places[2 * g], binStart(group.binFirst), covered});
      const std::int64_t end =
          std::min(places[2 * g + 1], ends[static_cast<std::size_t>(group.binLast)]);
      if (end <= first) continue;
      covered = end;
      plan.ranges.push_back({r, first, end, group.raLow, group.raHigh, group.intervals});
    }
  }
  return ScanStatus::ok;
}

std::int64_t ZonePlan::work(const PieceSizes& sizes) const {
  std::int64_t total = 0;
  for (const RecordRange& range : ranges) {
    total += range.end - range.first + sizes.intervalWork * range.intervals;
  }
  return total;
}

ScanStatus cutPieces(ZonePlan& plan, const StarFile& file, const PieceSizes& sizes) {
  plan.pieces.clear();
  plan.pieceIntervals.clear();
  for (const RecordRange& range : plan.ranges) {
    const BinRun& run = plan.runs[range.run];
    const std::int64_t n = range.end - range.first;
    const std::int64_t work = n + sizes.intervalWork * range.intervals;
    const std::int64_t parts =
        std::max((work + sizes.targetWork - 1) / std::max<std::int64_t>(sizes.targetWork, 1),
                 (n + sizes.mostRecords - 1) / std::max<std::int64_t>(sizes.mostRecords, 1));
    const std::size_t firstPiece = plan.pieces.size();
    for (std::int64_t j = 0; j < parts; ++j) {
      const std::int64_t from = range.first + n * j / parts;
      const std::int64_t to = range.first + n * (j + 1) / parts;
      if (to <= from) continue;
      plan.pieces.push_back(
          {range.run, run.records.position + from, to - from, range.raLow, range.raHigh, 0, 0});
    }
    // Where a range is cut, the right ascension of the record at the cut
    // ends the piece before and begins the one after: records of equal
    // right ascension may lie on both sides.
    for (std::size_t p = firstPiece + 1; p < plan.pieces.size(); ++p) {
      StarRecord record{};
      if (!file.read(plan.pieces[p].position, 1, &record)) return ScanStatus::cannotRead;
      const std::int32_t ra = fromDiskOrder(record.ra);
      plan.pieces[p].raFirst = ra;
      plan.pieces[p - 1].raLast = ra;
    }
  }
  std::stable_sort(
      plan.pieces.begin(), plan.pieces.end(),
      [](const MatchPiece& a, const MatchPiece& b) { return a.position < b.position; });

  // The intervals of each piece: those whose right ascensions meet its own.
  const auto eachPiece = [&plan](const Interval& interval, auto&& take) {
    auto p = static_cast<std::size_t>(
        std::lower_bound(
            plan.pieces.begin(), plan.pieces.end(), interval.raLow,
            [](const MatchPiece& piece, std::int32_t ra) { return piece.raLast < ra; }) -
        plan.pieces.begin());
    for (; p < plan.pieces.size() && plan.pieces[p].raFirst <= interval.raHigh; ++p) {
      if (plan.pieces[p].raLast >= interval.raLow) take(p);
    }
  };
  std::vector<std::size_t> starts(plan.pieces.size() + 1, 0);
  for (const Interval& interval : plan.intervals) {
    eachPiece(interval, [&](std::size_t p) { ++starts[p + 1]; });
  }
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) starts[p + 1] += starts[p];
  plan.pieceIntervals.resize(starts.back());
  std::vector<std::size_t> filled(starts.begin(), starts.end() - 1);
  for (std::size_t i = 0; i < plan.intervals.size(); ++i) {
    eachPiece(plan.intervals[i], [&](std::size_t p) {
      plan.pieceIntervals[filled[p]++] = static_cast<std::uint32_t>(i);
    });
  }
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    plan.pieces[p].intervalsBegin = starts[p];
    plan.pieces[p].intervalsEnd = starts[p + 1];
  }
  // A piece that no interval needs is not read.
  if (plan.full.empty()) {
    std::erase_if(plan.pieces,
                  [](const MatchPiece& p) { return p.intervalsBegin == p.intervalsEnd; });
  }
  return ScanStatus::ok;
}

}  // namespace vesk
