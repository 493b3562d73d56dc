#include "search/cross_match.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "catalogue/ra_search.h"
#include "catalogue/star_file.h"
#include "search/job_threads.h"
#include "search/match_plan.h"
#include "search/match_selection.h"
#include "search/match_spool.h"
#include "search/parallel_for.h"
#include "sky/separation.h"

namespace vesk {

namespace {

// Matches a thread gathers before it hands them to the spool.
constexpr std::size_t batchMatches = 4096;
// Targets planned at once by one thread.
constexpr std::size_t targetsPerPart = 16384;
// Intervals planned at once: zones are planned and matched a few at a time
// when their targets have more.
constexpr std::uint64_t mostPlannedIntervals = std::uint64_t{1} << 22;
// Pieces per thread that the work is cut into, at least, so that the
// threads end together.
constexpr std::int64_t piecesPerThread = 8;
constexpr std::int64_t leastPieceWork = 16384;
// Intervals of a zone merged in one piece, at least, and the pivots
// sampled from each sorted list to cut the pieces.
constexpr std::size_t mergePieceIntervals = 16384;
constexpr std::size_t pivotSamples = 16;
// Batches per thread that the rows are handed over in, at least, and the
// fewest rows of a batch.
constexpr int batchesPerThread = 4;
constexpr std::size_t leastBatchRows = 256;

// The zones a target's cone reaches: zoneFirst to zoneLast.
struct Reach {
  std::uint8_t zoneFirst;
  std::uint8_t zoneLast;
};

// The intervals of a part of the target list, by zone, each zone's in
// startsBefore's order.
using PartIntervals = std::array<std::vector<Interval>, zoneCount>;

// What the targets need, before anything is read: the zones of each, and
// of every zone the bins read and the intervals it has. The intervals
// themselves are kept, part by part of the list, when the list is short
// enough to plan all its zones at once.
struct Survey {
  std::vector<Reach> reach;
  TouchedBins touched{};
  std::array<std::uint64_t, zoneCount> intervals{};
  bool kept = false;
  std::vector<PartIntervals> parts;
};

// The intervals of targets[begin..end) in the zones wanted (all when
// wanted is null), sorted.
void planPart(const std::vector<Target>& targets, std::size_t begin, std::size_t end,
              const std::array<bool, zoneCount>* wanted, const std::vector<Reach>* reach,
              PartIntervals& part) {
  std::vector<ZoneInterval> intervals;
  for (std::size_t t = begin; t < end; ++t) {
    if (wanted != nullptr && reach != nullptr) {
      const Reach r = (*reach)[t];
      bool any = false;
      for (int k = r.zoneFirst; k <= r.zoneLast; ++k)
        any = any || (*wanted)[static_cast<std::size_t>(k)];
      if (!any) continue;
    }
    intervals.clear();
    coneIntervals(targets[t], static_cast<std::uint32_t>(t), intervals);
    for (const ZoneInterval& z : intervals) {
      if (wanted == nullptr || (*wanted)[static_cast<std::size_t>(z.zoneIndex)]) {
        part[static_cast<std::size_t>(z.zoneIndex)].push_back(z.interval);
      }
    }
  }
  for (std::vector<Interval>& zone : part) std::sort(zone.begin(), zone.end(), startsBefore);
}

Survey survey(const std::vector<Target>& targets, int threads) {
  Survey survey;
  survey.reach.resize(targets.size());
  survey.kept = targets.size() <= mostPlannedIntervals / 4;
  const std::size_t parts = (targets.size() + targetsPerPart - 1) / targetsPerPart;
  if (survey.kept) survey.parts.resize(parts);
  std::vector<TouchedBins> touched(parts);
  std::vector<std::array<std::uint64_t, zoneCount>> counts(parts);
  parallelFor(threads, targets.size(), targetsPerPart, [&](std::size_t begin, std::size_t end) {
    const std::size_t part = begin / targetsPerPart;
    TouchedBins& bins = touched[part];
    std::array<std::uint64_t, zoneCount>& count = counts[part];
    std::vector<ZoneInterval> intervals;
    for (std::size_t t = begin; t < end; ++t) {
      intervals.clear();
      coneIntervals(targets[t], static_cast<std::uint32_t>(t), intervals);
      Reach reach{zoneCount, 0};
      for (const ZoneInterval& z : intervals) {
        const auto zone = static_cast<std::size_t>(z.zoneIndex);
        reach.zoneFirst = std::min(reach.zoneFirst, static_cast<std::uint8_t>(z.zoneIndex));
        reach.zoneLast = std::max(reach.zoneLast, static_cast<std::uint8_t>(z.zoneIndex));
        ++count[zone];
        for (std::int32_t b = z.interval.binFirst; b <= z.interval.binLast; ++b) {
          bins[zone][static_cast<std::size_t>(b - 1)] = true;
        }
        if (survey.kept) survey.parts[part][zone].push_back(z.interval);
      }
      survey.reach[t] = reach;
    }
    if (survey.kept) {
      for (std::vector<Interval>& zone : survey.parts[part]) {
        std::sort(zone.begin(), zone.end(), startsBefore);
      }
    }
  });
  for (std::size_t part = 0; part < parts; ++part) {
    for (std::size_t k = 0; k < zoneCount; ++k) {
      survey.intervals[k] += counts[part][k];
      for (std::size_t b = 0; b < binCount; ++b) {
        survey.touched[k][b] = survey.touched[k][b] || touched[part][k][b];
      }
    }
  }
  return survey;
}

// The intervals of the zones wanted ([zoneIndex] true), in startsBefore's
// order: the parts' sorted intervals merged two by two, on up to threads
// threads. The survey's own are taken when it kept them.
std::array<std::vector<Interval>, zoneCount> intervalsOf(const std::vector<Target>& targets,
                                                         Survey& survey,
                                                         const std::array<bool, zoneCount>& wanted,
                                                         int threads) {
  std::vector<PartIntervals> planned;
  if (survey.kept) {
    planned.resize(survey.parts.size());
    for (std::size_t p = 0; p < planned.size(); ++p) {
      for (std::size_t k = 0; k < zoneCount; ++k) {
        if (wanted[k]) planned[p][k].swap(survey.parts[p][k]);
      }
    }
  } else {
    planned.resize((targets.size() + targetsPerPart - 1) / targetsPerPart);
    parallelFor(threads, targets.size(), targetsPerPart, [&](std::size_t begin, std::size_t end) {
      planPart(targets, begin, end, &wanted, &survey.reach, planned[begin / targetsPerPart]);
    });
  }
  std::array<std::vector<std::vector<Interval>>, zoneCount> lists;
  for (PartIntervals& part : planned) {
    for (std::size_t k = 0; k < zoneCount; ++k) {
      if (!part[k].empty()) lists[k].push_back(std::move(part[k]));
    }
  }
  std::vector<PartIntervals>().swap(planned);
  // Each zone's sorted lists merged at once, in pieces on the threads: the
  // pieces are cut at pivots sampled from every list, each piece gathers
  // its part of every list at its own place in the zone's intervals and
  // sorts them there. No two intervals are alike in startsBefore's order (a
  // target is in one list, and its two intervals of a zone start apart), so
  // the order is the one merging gives.
  std::array<std::vector<Interval>, zoneCount> all;
  struct Piece {
    std::size_t zone;
    std::size_t index;
  };
  std::array<std::vector<Interval>, zoneCount> pivots;
  std::vector<Piece> pieces;
  std::vector<std::size_t> zones;
  std::size_t intervals = 0;
  for (std::size_t k = 0; k < zoneCount; ++k) {
    if (lists[k].empty()) continue;
    zones.push_back(k);
    std::size_t total = 0;
    for (const std::vector<Interval>& list : lists[k]) total += list.size();
    intervals += total;
    const std::size_t count = std::clamp<std::size_t>(
        total / mergePieceIntervals, 1, static_cast<std::size_t>(4 * std::max(threads, 1)));
    std::vector<Interval> samples;
    for (const std::vector<Interval>& list : lists[k]) {
      for (std::size_t i = 1; i <= pivotSamples; ++i) {
        samples.push_back(list[list.size() * i / (pivotSamples + 1)]);
      }
    }
    std::sort(samples.begin(), samples.end(), startsBefore);
    for (std::size_t i = 1; i < count; ++i) {
      pivots[k].push_back(samples[samples.size() * i / count]);
    }
    for (std::size_t i = 0; i < count; ++i) pieces.push_back({k, i});
  }
  // Few intervals are merged on this thread: threads started for them
  // would cost more than the merge.
  const int mergeThreads = intervals < mergePieceIntervals ? 1 : threads;
  // The room of each zone made on a thread of its own.
  parallelFor(mergeThreads, zones.size(), 1, [&](std::size_t z, std::size_t) {
    std::size_t total = 0;
    for (const std::vector<Interval>& list : lists[zones[z]]) total += list.size();
    all[zones[z]].resize(total);
  });
  parallelFor(mergeThreads, pieces.size(), 1, [&](std::size_t p, std::size_t) {
    const std::size_t k = pieces[p].zone;
    const std::size_t i = pieces[p].index;
    const std::vector<Interval>& cuts = pivots[k];
    const auto cut = [&](const std::vector<Interval>& list, std::size_t c) {
      if (c == 0) return std::size_t{0};
      if (c > cuts.size()) return list.size();
      return static_cast<std::size_t>(
          std::lower_bound(list.begin(), list.end(), cuts[c - 1], startsBefore) - list.begin());
    };
    std::size_t at = 0;
    for (const std::vector<Interval>& list : lists[k]) at += cut(list, i);
    const std::size_t first = at;
    for (const std::vector<Interval>& list : lists[k]) {
      const std::size_t from = cut(list, i);
      const std::size_t to = cut(list, i + 1);
      std::copy(list.begin() + static_cast<std::ptrdiff_t>(from),
                list.begin() + static_cast<std::ptrdiff_t>(to),
                all[k].begin() + static_cast<std::ptrdiff_t>(at));
      at += to - from;
    }
    std::sort(all[k].begin() + static_cast<std::ptrdiff_t>(first),
              all[k].begin() + static_cast<std::ptrdiff_t>(at), startsBefore);
  });
  return all;
}

// A bin's start, in degrees of right ascension: a segment from the start of
// one bin to the start of another selects the bins from one to the other.
double binStartDeg(std::int32_t bin) {
  return (bin - 1) * binWidthDeg;
}

// The zones of one disk (or of none).
struct DiskGroup {
  std::int32_t disk;  // 0: none
  std::vector<int> zones;
};

// Zones that need no disk first, then the disks in the order of their first
// zone.
SearchStatus zoneGroups(const Survey& survey, const Catalogue& catalogue,
                        std::vector<DiskGroup>& groups) {
  groups = {{0, {}}};
  for (int k = 0; k < zoneCount; ++k) {
    if (survey.intervals[static_cast<std::size_t>(k)] == 0) continue;
    std::int32_t disk = 0;
    if (SearchStatus status = catalogue.diskOf(zoneNumberOf(k), disk); !status.ok()) return status;
    disk = std::max(disk, 0);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [disk](const DiskGroup& g) { return g.disk == disk; });
    if (group == groups.end()) {
      groups.push_back({disk, {}});
      group = groups.end() - 1;
    }
    group->zones.push_back(k);
  }
  std::erase_if(groups, [](const DiskGroup& g) { return g.zones.empty(); });
  return {};
}

// The runs of consecutive bins read in one zone.
std::vector<std::pair<std::int32_t, std::int32_t>> runsOf(const std::array<bool, binCount>& bins) {
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  for (std::int32_t b = 1; b <= binCount; ++b) {
    if (!bins[static_cast<std::size_t>(b - 1)]) continue;
    std::int32_t last = b;
    while (last < binCount && bins[static_cast<std::size_t>(last)]) ++last;
    runs.emplace_back(b, last);
    b = last;
  }
  return runs;
}

// The catalogue's zones of one group, open for reading.
class OpenZones {
 public:
  explicit OpenZones(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // Loads each table of the group (the first that cannot be read fails),
  // then opens each star file and checks that it holds every run of bins
  // that some target reads: the first that does not, in zone and bin
  // order, fails.
  SearchStatus open(const DiskGroup& group, const Survey& survey) {
    for (const int k : group.zones) {
      const SearchStatus loaded =
          catalogue_.loadTable(zoneNumberOf(k), tables[static_cast<std::size_t>(k)]);
      if (!loaded.ok()) return loaded;
    }
    for (const int k : group.zones) {
      const auto zone = static_cast<std::size_t>(k);
      files[zone] = StarFile(catalogue_.starPath(zoneNumberOf(k)));
      for (const auto& [binFirst, binLast] : runsOf(survey.touched[zone])) {
        const ScanStatus status = checkSpan(files[zone], binSpan(tables[zone], binFirst, binLast));
        if (status != ScanStatus::ok) return failure(k, binFirst, binLast, status);
      }
    }
    return {};
  }

  // A scan's failure for the run binFirst to binLast of a zone.
  SearchStatus failure(int zoneIndex, std::int32_t binFirst, std::int32_t binLast,
                       ScanStatus status) const {
    return catalogue_.scanFailure(zoneNumberOf(zoneIndex),
                                  tables[static_cast<std::size_t>(zoneIndex)],
                                  binStartDeg(binFirst), binStartDeg(binLast), status);
  }

  std::array<AcceleratorTable, zoneCount> tables{};
  std::array<StarFile, zoneCount> files;

 private:
  const Catalogue& catalogue_;
};

// The zones of one group planned a few at a time, by up to threads threads.
class GroupPlanner {
 public:
  GroupPlanner(const std::vector<Target>& targets, Survey& survey, const DiskGroup& group,
               const OpenZones& open, const CrossMatchRequest& request, int threads)
      : targets_(targets),
        survey_(survey),
        group_(group),
        open_(open),
        request_(request),
        threads_(threads) {}

  bool done() const { return next_ == group_.zones.size(); }

  // Plans the next zones, as many as make about mostPlannedIntervals
  // intervals (one at least), into plans (for the zones planned; the rest
  // emptied), and gives their zone indices in zones. Gives the failure of
  // a read of the plan: the first zone's, for its first run.
  SearchStatus planNext(std::array<ZonePlan, zoneCount>& plans, std::vector<int>& zones) {
    std::array<bool, zoneCount> wanted{};
    zones.clear();
    std::uint64_t total = 0;
    while (next_ < group_.zones.size()) {
      const int k = group_.zones[next_];
      const std::uint64_t count = survey_.intervals[static_cast<std::size_t>(k)];
      if (!zones.empty() && total + count > mostPlannedIntervals) break;
      total += count;
      zones.push_back(k);
      wanted[static_cast<std::size_t>(k)] = true;
      ++next_;
    }
    for (ZonePlan& plan : plans) plan = ZonePlan{};
    std::array<std::vector<Interval>, zoneCount> intervals =
        intervalsOf(targets_, survey_, wanted, threads_);
    std::array<ScanStatus, zoneCount> statuses{};
    parallelFor(threads_, zones.size(), 1, [&](std::size_t z, std::size_t) {
      const auto zone = static_cast<std::size_t>(zones[z]);
      ZonePlan& plan = plans[zone];
      plan.zoneIndex = zones[z];
      arrangeIntervals(plan, std::move(intervals[zone]), open_.tables[zone]);
      statuses[zone] =
          findRanges(plan, open_.files[zone], open_.tables[zone], request_.mergeGapRecords);
    });
    if (SearchStatus failed = firstFailure(zones, plans, statuses); !failed.ok()) return failed;
    PieceSizes sizes;
    sizes.mostRecords = std::max<std::int64_t>(request_.pieceRecords, 1);
    std::int64_t work = 0;
    for (const int k : zones) work += plans[static_cast<std::size_t>(k)].work(sizes);
    sizes.targetWork = std::max(leastPieceWork, work / (piecesPerThread * threads_));
    parallelFor(threads_, zones.size(), 1, [&](std::size_t z, std::size_t) {
      const auto zone = static_cast<std::size_t>(zones[z]);
      statuses[zone] = cutPieces(plans[zone], open_.files[zone], sizes);
    });
    return firstFailure(zones, plans, statuses);
  }

 private:
  SearchStatus firstFailure(const std::vector<int>& zones,
                            const std::array<ZonePlan, zoneCount>& plans,
                            const std::array<ScanStatus, zoneCount>& statuses) const {
    for (const int k : zones) {
      const auto zone = static_cast<std::size_t>(k);
      if (statuses[zone] == ScanStatus::ok) continue;
      const BinRun& run = plans[zone].runs.front();
      return open_.failure(k, run.binFirst, run.binLast, statuses[zone]);
    }
    return {};
  }

  const std::vector<Target>& targets_;
  Survey& survey_;
  const DiskGroup& group_;
  const OpenZones& open_;
  const CrossMatchRequest& request_;
  int threads_;
  std::size_t next_ = 0;
};

// A piece of work: a zone, and a piece of its plan.
struct Job {
  int zoneIndex;
  std::size_t piece;
};

// The jobs of the zones planned, zone by zone in file order.
std::vector<Job> jobsOf(const std::vector<int>& zones,
                        const std::array<ZonePlan, zoneCount>& plans) {
  std::vector<Job> jobs;
  for (const int k : zones) {
    for (std::size_t p = 0; p < plans[static_cast<std::size_t>(k)].pieces.size(); ++p) {
      jobs.push_back({k, p});
    }
  }
  return jobs;
}

// One thread's matching: its sweep, and the matches it holds before they go
// to the spool.
class Matcher {
 public:
  Matcher(const CrossMatchRequest& request, const std::vector<Target>& targets, MatchSpool& spool)
      : request_(request),
        nearestOnly_(keepsNearestOnly(request)),
        targets_(targets),
        spool_(spool),
        sweep_(request.bufferRecords, request.method) {
    batch_.reserve(batchMatches);
  }

  // Matches a piece; stop() is asked now and then whether to give up.
  template <typename Stop>
  ScanStatus run(const ZonePlan& plan, const MatchPiece& piece, const OpenZones& open,
                 Stop&& stop) {
    const auto zone = static_cast<std::size_t>(plan.zoneIndex);
    zoneIndex_ = plan.zoneIndex;
    const ScanStatus status = sweep_.run(
        plan, piece, open.tables[zone], open.files[zone],
        [this](const Candidate* candidates, std::size_t n) {
          for (std::size_t i = 0; i < n; ++i) test(candidates[i]);
        },
        stop);
    flush();
    return status;
  }

  std::int64_t matched() const { return matched_; }
  const SearchStatus& spoolStatus() const { return spoolStatus_; }

 private:
  // A star inside one of a target's boxes: within its radius?
  void test(const Candidate& candidate) {
    if (request_.magLimit && !brighterThan(candidate.record, request_.band, *request_.magLimit)) {
      return;
    }
    const std::uint32_t target = candidate.interval->target;
    const Target& point = targets_[target];
    const Separation separation = separationFrom(point.raDeg, point.decDeg, candidate.record);
    if (!(separation.distArcsec <= point.radiusDeg * 3600)) return;
    batch_.push_back({target,
                      {candidate.record, zoneIndex_, candidate.recordNumber, separation.distArcsec,
                       separation.paDeg}});
    if (batch_.size() < batchCapacity_) return;
    if (nearestOnly_) {
      keepNearest();
      // Room for more when most of the targets in hand are different.
      if (batch_.size() > batchCapacity_ / 2) batchCapacity_ *= 2;
    } else {
      flush();
    }
  }

  // Of each target's matches in hand, only the first in the output's order.
  void keepNearest() {
    std::sort(batch_.begin(), batch_.end(), matchBefore);
    batch_.erase(std::unique(batch_.begin(), batch_.end(),
                             [](const Match& a, const Match& b) { return a.target == b.target; }),
                 batch_.end());
  }

  void flush() {
    if (batch_.empty()) return;
    if (nearestOnly_) keepNearest();
    matched_ += static_cast<std::int64_t>(batch_.size());
    const SearchStatus added = spool_.add(batch_);
    if (!added.ok() && spoolStatus_.ok()) spoolStatus_ = added;
    batch_.clear();
    batchCapacity_ = batchMatches;
  }

  const CrossMatchRequest& request_;
  bool nearestOnly_;  // only each target's nearest star is needed
  const std::vector<Target>& targets_;
  MatchSpool& spool_;
  ZoneSweep sweep_;
  std::vector<Match> batch_;
  std::size_t batchCapacity_ = batchMatches;
  int zoneIndex_ = 0;
  std::int64_t matched_ = 0;
  SearchStatus spoolStatus_;
};

// The first failure of a run of jobs, by job.
class FirstFailure {
 public:
  void keep(std::size_t job, SearchStatus status) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!status_.ok() && job_ <= job) return;
    job_ = job;
    status_ = std::move(status);
  }
  SearchStatus status() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t job_ = 0;
  SearchStatus status_;
};

class CrossMatch {
 public:
  CrossMatch(const Catalogue& catalogue, const std::vector<Target>& targets,
             const CrossMatchRequest& request, const SearchHooks& hooks)
      : catalogue_(catalogue),
        targets_(targets),
        request_(request),
        hooks_(hooks),
        threads_(std::max(request.threads > 0 ? request.threads : coresAvailable(), 1)) {}

  // Plans and reads every zone: with a spool, matches into it; without,
  // only the reads are noted.
  SearchStatus match(MatchSpool* spool, std::vector<PlannedRead>* reads);
  SearchStatus deliver(MatchSpool& spool, StarSink& sink);

  std::int64_t matched() const { return matched_.load(); }
  std::int64_t handed() const { return handed_; }
  std::int64_t bytesRead() const { return bytesRead_.load(); }

 private:
  bool cancelled() const { return hooks_.cancel != nullptr && hooks_.cancel->load(); }
  static SearchStatus cancelledStatus() {
    return searchFailed(SearchFailure::cancelled, {}, "the search was cancelled");
  }
  void showProgress() {
    if (!hooks_.progress) return;
    SearchProgress progress;
    progress.zonesDone = zonesBefore_ + zonesDone_.load();
    progress.zones = zones_;
    progress.starsFound = matched_.load();
    progress.rowsHanded = handed_;
    hooks_.progress(progress);
  }
  SearchStatus matchJobs(const std::vector<Job>& jobs, const std::array<ZonePlan, zoneCount>& plans,
                         const OpenZones& open, MatchSpool& spool);

  const Catalogue& catalogue_;
  const std::vector<Target>& targets_;
  const CrossMatchRequest& request_;
  const SearchHooks& hooks_;
  int threads_;
  std::vector<std::unique_ptr<Matcher>> matchers_;
  std::atomic<std::int64_t> matched_{0};
  std::atomic<std::int64_t> bytesRead_{0};
  std::int64_t handed_ = 0;
  int zones_ = 0;
  int zonesBefore_ = 0;
  std::atomic<int> zonesDone_{0};
  std::array<std::atomic<std::int64_t>, zoneCount> jobsLeft_{};
};

SearchStatus CrossMatch::matchJobs(const std::vector<Job>& jobs,
                                   const std::array<ZonePlan, zoneCount>& plans,
                                   const OpenZones& open, MatchSpool& spool) {
  FirstFailure failures;
  const auto stop = [this, &spool] { return cancelled() || spool.failed(); };
  const auto work = [&](int worker, std::size_t j) {
    std::unique_ptr<Matcher>& matcher = matchers_[static_cast<std::size_t>(worker)];
    if (!matcher) matcher = std::make_unique<Matcher>(request_, targets_, spool);
    const Job& job = jobs[j];
    const ZonePlan& plan = plans[static_cast<std::size_t>(job.zoneIndex)];
    const MatchPiece& piece = plan.pieces[job.piece];
    const std::int64_t before = matcher->matched();
    const ScanStatus status = matcher->run(plan, piece, open, stop);
    matched_ += matcher->matched() - before;
    bytesRead_ += piece.count * static_cast<std::int64_t>(recordBytes);
    if (--jobsLeft_[static_cast<std::size_t>(job.zoneIndex)] == 0) ++zonesDone_;
    if (status != ScanStatus::ok) {
      const BinRun& run = plan.runs[piece.run];
      failures.keep(j, open.failure(job.zoneIndex, run.binFirst, run.binLast, status));
      return false;
    }
    if (!matcher->spoolStatus().ok()) {
      failures.keep(j, matcher->spoolStatus());
      return false;
    }
    return true;
  };
  const JobsEnding ending = runJobs(
      threads_, jobs.size(), work, [this] { showProgress(); }, hooks_.cancel);
  if (ending.kind == JobsEnding::cancelled || cancelled()) return cancelledStatus();
  return failures.status();
}

SearchStatus CrossMatch::match(MatchSpool* spool, std::vector<PlannedRead>* reads) {
  if (targets_.size() > mostTargets) {
    return searchFailed(SearchFailure::request, {},
                        "more than " + std::to_string(mostTargets) + " targets");
  }
  matchers_.resize(static_cast<std::size_t>(threads_));
  Survey surveyed = survey(targets_, threads_);
  std::vector<DiskGroup> groups;
  if (SearchStatus status = zoneGroups(surveyed, catalogue_, groups); !status.ok()) return status;
  for (const DiskGroup& group : groups) zones_ += static_cast<int>(group.zones.size());

  auto plans = std::make_unique<std::array<ZonePlan, zoneCount>>();
  std::vector<int> zones;
  for (const DiskGroup& group : groups) {
    if (cancelled()) return cancelledStatus();
    if (spool != nullptr && group.disk > 0 && hooks_.requestDisk &&
        !hooks_.requestDisk(group.disk, zoneNumberOf(group.zones.front()))) {
      return searchFailed(SearchFailure::diskRefused, {},
                          "disk " + std::to_string(group.disk) + " is not there (it holds " +
                              acceleratorFileName(zoneNumberOf(group.zones.front())) + ")");
    }
    const auto open = std::make_unique<OpenZones>(catalogue_);
    if (SearchStatus status = open->open(group, surveyed); !status.ok()) return status;
    GroupPlanner planner(targets_, surveyed, group, *open, request_, threads_);
    while (!planner.done()) {
      if (SearchStatus status = planner.planNext(*plans, zones); !status.ok()) return status;
      const std::vector<Job> jobs = jobsOf(zones, *plans);
      if (spool == nullptr) {
        for (const Job& job : jobs) {
          const MatchPiece& piece =
              (*plans)[static_cast<std::size_t>(job.zoneIndex)].pieces[job.piece];
          reads->push_back({job.zoneIndex, piece.position, piece.count});
        }
        continue;
      }
      zonesDone_ = 0;
      for (const int k : zones) {
        const std::size_t pieces = (*plans)[static_cast<std::size_t>(k)].pieces.size();
        jobsLeft_[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(pieces);
        if (pieces == 0) ++zonesDone_;
      }
      if (SearchStatus status = matchJobs(jobs, *plans, *open, *spool); !status.ok()) return status;
      zonesBefore_ += zonesDone_.load();
      zonesDone_ = 0;
      showProgress();
    }
  }
  return {};
}

SearchStatus CrossMatch::deliver(MatchSpool& spool, StarSink& sink) {
  if (SearchStatus status = spool.finish(); !status.ok()) return status;
  const bool unmatched = request_.unmatched || request_.unmatchedOnly;
  const bool measures = request_.measures;
  const std::uint64_t targetCount = targets_.size();
  MatchSelection selection(request_, targetCount);
  bool ended = false;
  FirstFailure failures;
  // Batches small enough that every thread makes a few: the rows are
  // made into text (prepare) on the threads, a batch each.
  const std::uint64_t rowsAtMost = spool.rowCount() + (unmatched ? targetCount : 0);
  const std::size_t batchRows = std::clamp<std::size_t>(
      static_cast<std::size_t>(rowsAtMost /
                               static_cast<std::uint64_t>(batchesPerThread * threads_)),
      std::min<std::size_t>(leastBatchRows, std::max<std::size_t>(request_.batchRows, 1)),
      std::max<std::size_t>(request_.batchRows, 1));
  BatchJobs jobs;
  // As many batches as the rows can fill at most; those past the end are
  // empty and not handed over.
  jobs.count = static_cast<std::size_t>((rowsAtMost + batchRows - 1) / batchRows);
  jobs.serialFill = true;
  jobs.fill = [&](int, std::size_t job, StarBatch& batch) {
    SelectedRow selected;
    while (!ended && batch.size() < batchRows) {
      if (!selection.next(spool, selected)) {
        ended = true;
        if (!spool.status().ok()) {
          failures.keep(job, spool.status());
          return false;
        }
        break;
      }
      const Match& row = selected.match;
      batch.targets.push_back(row.target);
      batch.ids.push_back(selected.star ? starId(row.star) : 0);
      batch.ra.push_back(row.star.record.ra);
      batch.spd.push_back(row.star.record.spd);
      batch.magWord.push_back(row.star.record.magWord);
      batch.distArcsec.push_back(row.star.distArcsec);
      batch.paDeg.push_back(row.star.paDeg);
      if (measures) {
        batch.nMatches.push_back(selected.nMatches);
        batch.distNextArcsec.push_back(selected.distNextArcsec);
      }
    }
    return true;
  };
  jobs.prepare = [&](StarBatch& batch) {
    if (batch.size() == 0) return;
    if (request_.offsets) {
      // Each target's rows follow one another.
      for (std::size_t first = 0, last = 0; first < batch.size(); first = last) {
        while (last < batch.size() && batch.targets[last] == batch.targets[first]) ++last;
        const Target& target = targets_[batch.targets[first]];
        addOffsets(batch, first, last, target.raDeg, target.decDeg);
      }
    }
    if (request_.galactic) addGalactic(batch);
    sink.prepare(batch);
  };
  std::uint64_t sequence = 0;
  jobs.deliver = [&](StarBatch& batch) {
    if (batch.size() == 0) return true;
    batch.sequence = sequence++;
    handed_ += static_cast<std::int64_t>(batch.size());
    return sink.take(batch);
  };
  jobs.cancel = hooks_.cancel;
  const JobsEnding ending = runBatchJobs(threads_, static_cast<std::size_t>(2 * threads_), jobs);
  switch (ending.kind) {
    case JobsEnding::done:
      return {};
    case JobsEnding::failed:
      return failures.status();
    case JobsEnding::stopped:
      return searchFailed(SearchFailure::stopped, {}, "stopped");
    case JobsEnding::cancelled:
      break;
  }
  return cancelledStatus();
}

}  // namespace

TouchedBins touchedBins(const std::vector<Target>& targets, int threads) {
  return survey(targets, threads).touched;
}

SearchStatus plannedReads(const Catalogue& catalogue, const std::vector<Target>& targets,
                          const CrossMatchRequest& request, std::vector<PlannedRead>& reads) {
  CrossMatch run(catalogue, targets, request, {});
  return run.match(nullptr, &reads);
}

SearchSummary runCrossMatch(const Catalogue& catalogue, const std::vector<Target>& targets,
                            const CrossMatchRequest& request, StarSink& sink,
                            const SearchHooks& hooks) {
  CrossMatch run(catalogue, targets, request, hooks);
  const int threads = std::max(request.threads > 0 ? request.threads : coresAvailable(), 1);
  MatchSpool spool(request.spoolMemoryBytes, threads, request.temporaryDirectory);
  SearchSummary summary;
  summary.status = run.match(&spool, nullptr);
  if (summary.status.ok()) summary.status = run.deliver(spool, sink);
  summary.rows = run.handed();
  summary.starsFound = run.matched();
  summary.bytesRead = run.bytesRead();
  summary.runsSpilled = spool.runsWritten();
  summary.leftBehind = spool.leftBehind();
  return summary;
}

}  // namespace vesk
