#include "find/crossmatch/cross_match.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "catalogue/cio.h"
#include "catalogue/record_range.h"
#include "catalogue/star_scan.h"
#include "find/search/cone_search.h"
#include "find/search/parallel_for.h"
#include "sky/separation.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace vesk {

namespace {

// Matches a thread gathers before it hands them to the spool.
constexpr std::size_t batchMatches = 4096;

struct TargetPoint {
  double raDeg;
  double decDeg;
  double radiusArcsec;
};

// One piece of one target's cone in one zone: the box the cone search
// scans, in record units, and the bins it reads.
struct Interval {
  std::int32_t raLow;
  std::int32_t raHigh;
  std::int32_t spdLow;
  std::int32_t spdHigh;
  std::uint32_t target;
  std::int32_t binFirst;
  std::int32_t binLast;
};

// A zone's intervals, and for each bin the intervals that read it.
struct ZonePlan {
  std::vector<Interval> intervals;  // by raLow
  // The intervals of bin b are binEntries[binStart[b - 1]] up to
  // binEntries[binStart[b]], by raLow.
  std::array<std::uint32_t, binCount + 1> binStart{};
  std::vector<std::uint32_t> binEntries;

  bool touched() const { return !intervals.empty(); }
  bool reads(std::int32_t bin) const {
    return binStart[static_cast<std::size_t>(bin)] > binStart[static_cast<std::size_t>(bin - 1)];
  }
};

using ZoneIntervals = std::array<std::vector<Interval>, zoneCount>;

void addPieces(ZoneIntervals& intervals, const Target& target, std::uint32_t index) {
  for (const ScanPiece& piece : planCone(target.raDeg, target.decDeg, target.radiusDeg)) {
    const Box box = boxLimits(piece.raStart, piece.raEnd, piece.decLow, piece.decHigh);
    intervals[static_cast<std::size_t>(piece.zoneIndex)].push_back(
        {box.raLow, box.raHigh, box.spdLow, box.spdHigh, index, binOf(piece.raStart),
         binOf(piece.raEnd)});
  }
}

void indexBins(ZonePlan& plan) {
  std::sort(plan.intervals.begin(), plan.intervals.end(), [](const Interval& a, const Interval& b) {
    return a.raLow != b.raLow ? a.raLow < b.raLow : a.target < b.target;
  });
  std::array<std::uint32_t, binCount + 1> counts{};
  for (const Interval& interval : plan.intervals) {
    for (std::int32_t b = interval.binFirst; b <= interval.binLast; ++b) {
      ++counts[static_cast<std::size_t>(b)];
    }
  }
  for (std::size_t b = 1; b <= binCount; ++b) plan.binStart[b] = plan.binStart[b - 1] + counts[b];
  plan.binEntries.resize(plan.binStart[binCount]);
  std::array<std::uint32_t, binCount + 1> filled = plan.binStart;
  for (std::size_t i = 0; i < plan.intervals.size(); ++i) {
    const Interval& interval = plan.intervals[i];
    for (std::int32_t b = interval.binFirst; b <= interval.binLast; ++b) {
      plan.binEntries[filled[static_cast<std::size_t>(b - 1)]++] = static_cast<std::uint32_t>(i);
    }
  }
}

// The plans of every zone, made on up to threads threads: the targets a part
// at a time, then each zone's intervals sorted and indexed.
std::array<ZonePlan, zoneCount> planZones(const std::vector<Target>& targets, int threads) {
  constexpr std::size_t targetsPerPart = 16384;
  std::vector<ZoneIntervals> parts((targets.size() + targetsPerPart - 1) / targetsPerPart);
  parallelFor(threads, targets.size(), targetsPerPart, [&](std::size_t begin, std::size_t end) {
    ZoneIntervals& part = parts[begin / targetsPerPart];
    for (std::size_t t = begin; t < end; ++t) {
      addPieces(part, targets[t], static_cast<std::uint32_t>(t));
    }
  });
  std::array<ZonePlan, zoneCount> plans;
  parallelFor(threads, zoneCount, 1, [&](std::size_t zone, std::size_t) {
    std::vector<Interval>& intervals = plans[zone].intervals;
    std::size_t total = 0;
    for (const ZoneIntervals& part : parts) total += part[zone].size();
    intervals.reserve(total);
    for (ZoneIntervals& part : parts) {
      intervals.insert(intervals.end(), part[zone].begin(), part[zone].end());
      std::vector<Interval>().swap(part[zone]);
    }
    indexBins(plans[zone]);
  });
  return plans;
}

// A run of a zone's bins that some target reads, or a part of one.
struct Piece {
  int zoneIndex;
  std::int32_t binFirst;  // the run's bins
  std::int32_t binLast;
  std::int64_t runBase;  // records ahead of the run's first
  std::int64_t first;    // records of the run ahead of the piece's first
  std::int64_t count;    // negative: the run's counts add up to less than nothing
};

void addRunPieces(std::vector<Piece>& pieces, int zoneIndex, const AcceleratorTable& table,
                  std::int32_t binFirst, std::int32_t binLast, std::int64_t pieceRecords) {
  const BinSelection selection = selectBinRange(table, binFirst, binLast);
  if (selection.totalRecords <= 0) {
    // Nothing to read, but the star file is opened all the same, as the
    // cone search opens it.
    pieces.push_back({zoneIndex, binFirst, binLast, selection.recordBase, 0,
                      std::min<std::int64_t>(selection.totalRecords, 0)});
    return;
  }
  for (std::int64_t first = 0; first < selection.totalRecords; first += pieceRecords) {
    pieces.push_back({zoneIndex, binFirst, binLast, selection.recordBase, first,
                      std::min(pieceRecords, selection.totalRecords - first)});
  }
}

// The zones of one disk (or of none), and what they need for reading.
struct ZoneGroup {
  std::int32_t disk;  // 0: none
  std::vector<int> zones;
};

// What the threads share while they work on one group.
struct Work {
  const std::vector<Piece>& pieces;
  const std::array<ZonePlan, zoneCount>& plans;
  const std::vector<TargetPoint>& points;
  const std::array<AcceleratorTable, zoneCount>& tables;
  const std::array<std::string, zoneCount>& starPaths;
  const CrossMatchSettings& settings;
  MatchSpool& spool;

  std::atomic<std::size_t> nextPiece{0};
  // The first piece that failed; no later one is begun once it is known, so
  // the failure reported is the first in zone and file order.
  std::atomic<std::size_t> firstFailed{static_cast<std::size_t>(-1)};
  std::vector<ScanStatus> statuses{};
  std::array<std::atomic<std::int64_t>, zoneCount> piecesLeft{};
  std::atomic<int> zonesDone{0};
  std::atomic<std::int64_t> matched{0};
};

// One thread's sweep over the records of one bin: the intervals of the bin
// that begin at or before the record in hand, and of those the ones that
// have not yet ended.
struct BinSweep {
  std::int32_t bin = 0;
  std::size_t next = 0;  // in the bin's entries
  std::vector<std::uint32_t> active;
};

class Matcher {
 public:
  Matcher(Work& work, std::int64_t bufferRecords)
      : work_(work),
        buffer_(new StarRecord[static_cast<std::size_t>(bufferRecords)]),
        capacity_(bufferRecords) {
    batch_.reserve(batchMatches);
  }

  ScanStatus run(const Piece& piece) {
    plan_ = &work_.plans[static_cast<std::size_t>(piece.zoneIndex)];
    zoneIndex_ = piece.zoneIndex;
    table_ = &work_.tables[static_cast<std::size_t>(piece.zoneIndex)];
    piece_ = &piece;
    // The bin of the piece's first record: the bins follow one another in
    // the file as the table counts them.
    bin_ = piece.binFirst;
    binEnd_ = binCountOf(bin_);
    while (bin_ < piece.binLast && binEnd_ <= piece.first) binEnd_ += binCountOf(++bin_);
    sweep_ = BinSweep{};
    const ScanStatus status =
        readRecordRange(work_.starPaths[static_cast<std::size_t>(piece.zoneIndex)],
                        piece.runBase + piece.first, piece.count, buffer_.get(), capacity_,
                        [this](const StarRecord* records, std::int64_t n,
                               std::int64_t firstNumber) { take(records, n, firstNumber); });
    flush();
    return status;
  }

  void flush() {
    if (batch_.empty()) return;
    work_.matched += static_cast<std::int64_t>(batch_.size());
    work_.spool.add(batch_);
  }

 private:
  std::int64_t binCountOf(std::int32_t bin) const {
    return std::max<std::int64_t>(table_->accCount[static_cast<std::size_t>(bin - 1)], 0);
  }

  // A piece of records as read: each bin's part swept against the bin's
  // intervals.
  void take(const StarRecord* records, std::int64_t n, std::int64_t firstNumber) {
    const std::int64_t offset = firstNumber - 1 - piece_->runBase;  // in the run
    std::int64_t i = 0;
    while (i < n) {
      while (bin_ < piece_->binLast && offset + i >= binEnd_) binEnd_ += binCountOf(++bin_);
      const std::int64_t end = bin_ < piece_->binLast ? std::min(n, binEnd_ - offset) : n;
      sweepBin(records + i, end - i, firstNumber + i);
      i = end;
    }
  }

  // The records of one bin, in right ascension order, against the bin's
  // intervals in the order of their start.
  void sweepBin(const StarRecord* records, std::int64_t n, std::int64_t firstNumber) {
    if (sweep_.bin != bin_) sweep_ = BinSweep{bin_, 0, {}};
    const std::uint32_t* entries =
        plan_->binEntries.data() + plan_->binStart[static_cast<std::size_t>(bin_ - 1)];
    const std::size_t entryCount = plan_->binStart[static_cast<std::size_t>(bin_)] -
                                   plan_->binStart[static_cast<std::size_t>(bin_ - 1)];
    const std::vector<Interval>& intervals = plan_->intervals;
    std::vector<std::uint32_t>& active = sweep_.active;
    std::int64_t i = 0;
    while (i < n) {
      if (active.empty()) {
        if (sweep_.next == entryCount) return;
        // Nothing is open: on to the first record where the next interval
        // begins (the records are sorted by right ascension).
        const std::int32_t start = intervals[entries[sweep_.next]].raLow;
        i = std::lower_bound(records + i, records + n, start,
                             [](const StarRecord& record, std::int32_t ra) {
                               return fromDiskOrder(record.ra) < ra;
                             }) -
            records;
        if (i == n) return;
      }
      const std::int32_t ra = fromDiskOrder(records[i].ra);
      while (sweep_.next < entryCount) {
        const std::uint32_t entry = entries[sweep_.next];
        if (intervals[entry].raLow > ra) break;
        if (intervals[entry].raHigh >= ra) active.push_back(entry);
        ++sweep_.next;
      }
      if (!active.empty()) {
        const std::int32_t spd = fromDiskOrder(records[i].spd);
        for (std::size_t k = 0; k < active.size();) {
          const Interval& interval = intervals[active[k]];
          if (interval.raHigh < ra) {
            active[k] = active.back();
            active.pop_back();
            continue;
          }
          if (spd >= interval.spdLow && spd <= interval.spdHigh) {
            test(interval.target, {ra, spd, fromDiskOrder(records[i].magWord)}, firstNumber + i);
          }
          ++k;
        }
      }
      ++i;
    }
  }

  // A star inside one of a target's boxes: within its radius?
  void test(std::uint32_t target, const StarRecord& record, std::int64_t recordNumber) {
    const CrossMatchSettings& settings = work_.settings;
    if (settings.magLimit && !brighterThan(record, settings.band, *settings.magLimit)) return;
    const TargetPoint& point = work_.points[target];
    const Separation separation = separationFrom(point.raDeg, point.decDeg, record);
    if (!(separation.distArcsec <= point.radiusArcsec)) return;
    batch_.push_back(
        {target, {record, zoneIndex_, recordNumber, separation.distArcsec, separation.paDeg}});
    if (batch_.size() >= batchMatches) flush();
  }

  Work& work_;
  std::unique_ptr<StarRecord[]> buffer_;
  std::int64_t capacity_;
  std::vector<Match> batch_;
  const ZonePlan* plan_ = nullptr;
  int zoneIndex_ = 0;
  const AcceleratorTable* table_ = nullptr;
  const Piece* piece_ = nullptr;
  std::int32_t bin_ = 0;
  std::int64_t binEnd_ = 0;  // records of the run up to the end of bin_
  BinSweep sweep_;
};

void work(Work& shared) {
  Matcher matcher(shared, shared.settings.bufferRecords);
  for (;;) {
    const std::size_t p = shared.nextPiece++;
    if (p >= shared.pieces.size() || p > shared.firstFailed.load()) break;
    const Piece& piece = shared.pieces[p];
    const ScanStatus status = matcher.run(piece);
    if (status != ScanStatus::ok) {
      shared.statuses[p] = status;
      std::size_t failed = shared.firstFailed.load();
      while (p < failed && !shared.firstFailed.compare_exchange_weak(failed, p)) {
      }
    }
    if (--shared.piecesLeft[static_cast<std::size_t>(piece.zoneIndex)] == 0) ++shared.zonesDone;
  }
}

// The line of progress on the error stream.
class Progress {
 public:
  Progress(bool shown, int zones) : shown_(shown), zones_(zones) {}
  ~Progress() {
    if (!written_) return;
    std::string blank(width_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    write(blank);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void show(int zonesDone, std::int64_t matched) {
    if (!shown_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    std::string line = "vesk-find: " + std::to_string(zonesDone) + " of " + std::to_string(zones_) +
                       " zones done, " + std::to_string(matched) +
                       (matched == 1 ? " star" : " stars") + " matched";
    width_ = std::max(width_, line.size());
    line.resize(width_, ' ');
    line.insert(line.begin(), '\r');
    write(line);
    written_ = true;
  }

 private:
  static void write(const std::string& text) {
    (void)writeFully(STDERR_FILENO, text.data(), text.size());
  }

  bool shown_;
  int zones_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool written_ = false;
  std::size_t width_ = 0;
};

// A bin's start, in degrees of right ascension: a segment from the start of
// one bin to the start of another selects the bins from one to the other.
double binStartDeg(std::int32_t bin) {
  return (bin - 1) * binWidthDeg;
}

}  // namespace

TouchedBins touchedBins(const std::vector<Target>& targets, int threads) {
  const std::array<ZonePlan, zoneCount> plans = planZones(targets, threads);
  TouchedBins touched{};
  for (std::size_t k = 0; k < zoneCount; ++k) {
    for (std::int32_t b = 1; b <= binCount; ++b) {
      touched[k][static_cast<std::size_t>(b - 1)] = plans[k].reads(b);
    }
  }
  return touched;
}

void crossMatch(const TargetList& targets, const FindCatalogue& catalogue,
                const CrossMatchSettings& settings, MatchSpool& spool) {
  std::vector<TargetPoint> points;
  points.reserve(targets.size());
  for (const Target& target : targets.targets()) {
    points.push_back({target.raDeg, target.decDeg, target.radiusDeg * 3600});
  }
  const std::array<ZonePlan, zoneCount> plans = planZones(targets.targets(), settings.threads);

  // Zones that need no disk first, then the disks in the order of their
  // first zone.
  std::vector<ZoneGroup> groups{{0, {}}};
  int touchedZones = 0;
  for (int k = 0; k < zoneCount; ++k) {
    if (!plans[static_cast<std::size_t>(k)].touched()) continue;
    ++touchedZones;
    const std::int32_t disk = std::max(catalogue.diskOf(zoneNumberOf(k)), 0);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [disk](const ZoneGroup& g) { return g.disk == disk; });
    if (group == groups.end()) {
      groups.push_back({disk, {}});
      group = groups.end() - 1;
    }
    group->zones.push_back(k);
  }

  std::array<AcceleratorTable, zoneCount> tables{};
  std::array<std::string, zoneCount> starPaths;
  Progress progress(settings.progress, touchedZones);
  DiskRequests requests;
  int zonesBefore = 0;
  std::int64_t matchedBefore = 0;
  for (const ZoneGroup& group : groups) {
    if (group.zones.empty()) continue;
    requests.request(group.disk);
    std::vector<Piece> pieces;
    for (const int k : group.zones) {
      const auto zone = static_cast<std::size_t>(k);
      tables[zone] = catalogue.loadTable(zoneNumberOf(k));
      starPaths[zone] = catalogue.starPath(zoneNumberOf(k));
      for (std::int32_t b = 1; b <= binCount; ++b) {
        if (!plans[zone].reads(b)) continue;
        std::int32_t last = b;
        while (last < binCount && plans[zone].reads(last + 1)) ++last;
        addRunPieces(pieces, k, tables[zone], b, last, settings.pieceRecords);
        b = last;
      }
    }

    Work shared{pieces, plans, points, tables, starPaths, settings, spool};
    shared.statuses.assign(pieces.size(), ScanStatus::ok);
    for (const Piece& piece : pieces)
      ++shared.piecesLeft[static_cast<std::size_t>(piece.zoneIndex)];
    const std::size_t threadCount =
        std::min(pieces.size(), static_cast<std::size_t>(std::max(settings.threads, 1)));
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t running = threadCount;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) {
      threads.emplace_back([&] {
        work(shared);
        const std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) allDone.notify_one();
      });
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (
          !allDone.wait_for(lock, std::chrono::milliseconds(250), [&] { return running == 0; })) {
        progress.show(zonesBefore + shared.zonesDone, matchedBefore + shared.matched);
      }
    }
    for (std::thread& thread : threads) thread.join();

    const std::size_t failed = shared.firstFailed;
    if (failed != static_cast<std::size_t>(-1)) {
      const Piece& piece = pieces[failed];
      catalogue.scanFailed(
          zoneNumberOf(piece.zoneIndex), tables[static_cast<std::size_t>(piece.zoneIndex)],
          binStartDeg(piece.binFirst), binStartDeg(piece.binLast), shared.statuses[failed]);
    }
    zonesBefore += shared.zonesDone;
    matchedBefore += shared.matched;
    progress.show(zonesBefore, matchedBefore);
  }
}

}  // namespace vesk
