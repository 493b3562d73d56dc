#include "find/crossmatch/cross_match.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "catalogue/ra_search.h"
#include "catalogue/star_file.h"
#include "find/crossmatch/match_plan.h"
#include "find/search/parallel_for.h"
#include "sky/separation.h"
#include "text/out_stream.h"

namespace vesk {

namespace {

// Matches a thread gathers before it hands them to the spool.
constexpr std::size_t batchMatches = 4096;
// Targets planned at once by one thread.
constexpr std::size_t targetsPerPart = 16384;
// Intervals planned at once: zones are planned and matched a few at a time
// when their targets have more.
constexpr std::uint64_t mostPlannedIntervals = std::uint64_t{1} << 23;
// Pieces per thread that the work is cut into, at least, so that the
// threads end together.
constexpr std::int64_t piecesPerThread = 8;
constexpr std::int64_t leastPieceWork = 16384;

struct TargetPoint {
  double raDeg;
  double decDeg;
  double radiusArcsec;
};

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
  for (;;) {
    struct Pair {
      std::size_t zone;
      std::size_t first;
    };
    std::vector<Pair> pairs;
    for (std::size_t k = 0; k < zoneCount; ++k) {
      for (std::size_t i = 0; i + 1 < lists[k].size(); i += 2) pairs.push_back({k, i});
    }
    if (pairs.empty()) break;
    parallelFor(threads, pairs.size(), 1, [&](std::size_t p, std::size_t) {
      std::vector<std::vector<Interval>>& zone = lists[pairs[p].zone];
      std::vector<Interval>& a = zone[pairs[p].first];
      std::vector<Interval>& b = zone[pairs[p].first + 1];
      std::vector<Interval> both(a.size() + b.size());
      std::merge(a.begin(), a.end(), b.begin(), b.end(), both.begin(), startsBefore);
      std::vector<Interval>().swap(b);
      a.swap(both);
    });
    for (std::vector<std::vector<Interval>>& zone : lists) {
      std::erase_if(zone, [](const std::vector<Interval>& v) { return v.empty(); });
    }
  }
  std::array<std::vector<Interval>, zoneCount> all;
  for (std::size_t k = 0; k < zoneCount; ++k) {
    if (!lists[k].empty()) all[k].swap(lists[k].front());
  }
  return all;
}

// A bin's start, in degrees of right ascension: a segment from the start of
// one bin to the start of another selects the bins from one to the other.
double binStartDeg(std::int32_t bin) {
  return (bin - 1) * binWidthDeg;
}

// The zones of one disk (or of none).
struct ZoneGroup {
  std::int32_t disk;  // 0: none
  std::vector<int> zones;
};

// Zones that need no disk first, then the disks in the order of their first
// zone.
std::vector<ZoneGroup> zoneGroups(const Survey& survey, const FindCatalogue& catalogue) {
  std::vector<ZoneGroup> groups{{0, {}}};
  for (int k = 0; k < zoneCount; ++k) {
    if (survey.intervals[static_cast<std::size_t>(k)] == 0) continue;
    const std::int32_t disk = std::max(catalogue.diskOf(zoneNumberOf(k)), 0);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [disk](const ZoneGroup& g) { return g.disk == disk; });
    if (group == groups.end()) {
      groups.push_back({disk, {}});
      group = groups.end() - 1;
    }
    group->zones.push_back(k);
  }
  std::erase_if(groups, [](const ZoneGroup& g) { return g.zones.empty(); });
  return groups;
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

// The catalogue's zones of one group, open for reading: each table loaded
// (as FindCatalogue loads it, ending the run when it cannot be read) and
// each star file open; every run of bins that some target reads checked to
// be in the file, and the run ended for the first that is not, in zone and
// bin order.
struct OpenZones {
  std::array<AcceleratorTable, zoneCount> tables{};
  std::array<StarFile, zoneCount> files;

  OpenZones(const ZoneGroup& group, const Survey& survey, const FindCatalogue& catalogue) {
    for (const int k : group.zones) {
      tables[static_cast<std::size_t>(k)] = catalogue.loadTable(zoneNumberOf(k));
    }
    for (const int k : group.zones) {
      const auto zone = static_cast<std::size_t>(k);
      files[zone] = StarFile(catalogue.starPath(zoneNumberOf(k)));
      for (const auto& [binFirst, binLast] : runsOf(survey.touched[zone])) {
        const ScanStatus status = checkSpan(files[zone], binSpan(tables[zone], binFirst, binLast));
        if (status != ScanStatus::ok) failed(catalogue, k, binFirst, binLast, status);
      }
    }
  }

  [[noreturn]] void failed(const FindCatalogue& catalogue, int zoneIndex, std::int32_t binFirst,
                           std::int32_t binLast, ScanStatus status) const {
    catalogue.scanFailed(zoneNumberOf(zoneIndex), tables[static_cast<std::size_t>(zoneIndex)],
                         binStartDeg(binFirst), binStartDeg(binLast), status);
  }
};

// The zones of one group planned a few at a time, by up to threads threads.
class GroupPlanner {
 public:
  GroupPlanner(const std::vector<Target>& targets, Survey& survey, const ZoneGroup& group,
               const OpenZones& open, const FindCatalogue& catalogue,
               const CrossMatchSettings& settings)
      : targets_(targets),
        survey_(survey),
        group_(group),
        open_(open),
        catalogue_(catalogue),
        settings_(settings) {}

  bool done() const { return next_ == group_.zones.size(); }

  // Plans the next zones, as many as make about mostPlannedIntervals
  // intervals (one at least), into plans (for the zones planned; the rest
  // emptied); gives their zone indices.
  std::vector<int> planNext(std::array<ZonePlan, zoneCount>& plans) {
    std::array<bool, zoneCount> wanted{};
    std::vector<int> zones;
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
        intervalsOf(targets_, survey_, wanted, settings_.threads);
    std::array<ScanStatus, zoneCount> statuses{};
    parallelFor(settings_.threads, zones.size(), 1, [&](std::size_t z, std::size_t) {
      const auto zone = static_cast<std::size_t>(zones[z]);
      ZonePlan& plan = plans[zone];
      plan.zoneIndex = zones[z];
      arrangeIntervals(plan, std::move(intervals[zone]), open_.tables[zone]);
      statuses[zone] =
          findRanges(plan, open_.files[zone], open_.tables[zone], settings_.mergeGapRecords);
    });
    failIfAny(zones, plans, statuses);
    PieceSizes sizes;
    sizes.mostRecords = std::max<std::int64_t>(settings_.pieceRecords, 1);
    std::int64_t work = 0;
    for (const int k : zones) work += plans[static_cast<std::size_t>(k)].work(sizes);
    sizes.targetWork =
        std::max(leastPieceWork, work / (piecesPerThread * std::max(settings_.threads, 1)));
    parallelFor(settings_.threads, zones.size(), 1, [&](std::size_t z, std::size_t) {
      const auto zone = static_cast<std::size_t>(zones[z]);
      statuses[zone] = cutPieces(plans[zone], open_.files[zone], sizes);
    });
    failIfAny(zones, plans, statuses);
    return zones;
  }

 private:
  // A read that failed while the plan was made: the first zone's, for its
  // first run.
  void failIfAny(const std::vector<int>& zones, const std::array<ZonePlan, zoneCount>& plans,
                 const std::array<ScanStatus, zoneCount>& statuses) const {
    for (const int k : zones) {
      const auto zone = static_cast<std::size_t>(k);
      if (statuses[zone] == ScanStatus::ok) continue;
      const BinRun& run = plans[zone].runs.front();
      open_.failed(catalogue_, k, run.binFirst, run.binLast, statuses[zone]);
    }
  }

  const std::vector<Target>& targets_;
  Survey& survey_;
  const ZoneGroup& group_;
  const OpenZones& open_;
  const FindCatalogue& catalogue_;
  const CrossMatchSettings& settings_;
  std::size_t next_ = 0;
};

// A piece of work: a zone, and a piece of its plan.
struct Job {
  int zoneIndex;
  std::size_t piece;
};

// What the threads share while they match the zones planned at once.
struct Work {
  const std::vector<Job>& jobs;
  const std::array<ZonePlan, zoneCount>& plans;
  const OpenZones& open;
  const std::vector<TargetPoint>& points;
  const CrossMatchSettings& settings;
  MatchSpool& spool;

  std::atomic<std::size_t> nextJob{0};
  // The first job that failed; no later one is begun once it is known, so
  // the failure reported is the first in zone and file order.
  std::atomic<std::size_t> firstFailed{static_cast<std::size_t>(-1)};
  std::atomic<bool> spoolFailed{false};
  std::vector<ScanStatus> statuses{};
  std::array<std::atomic<std::int64_t>, zoneCount> jobsLeft{};
  std::atomic<int> zonesDone{0};
  std::atomic<std::int64_t> matched{0};
};

class Matcher {
 public:
  explicit Matcher(Work& work)
      : work_(work), sweep_(work.settings.bufferRecords, work.settings.method) {
    batch_.reserve(batchMatches);
  }

  ScanStatus run(const Job& job) {
    const auto zone = static_cast<std::size_t>(job.zoneIndex);
    const ZonePlan& plan = work_.plans[zone];
    zoneIndex_ = job.zoneIndex;
    const ScanStatus status =
        sweep_.run(plan, plan.pieces[job.piece], work_.open.tables[zone], work_.open.files[zone],
                   [this](const Candidate* candidates, std::size_t n) {
                     for (std::size_t i = 0; i < n; ++i) test(candidates[i]);
                   });
    flush();
    return status;
  }

 private:
  // A star inside one of a target's boxes: within its radius?
  void test(const Candidate& candidate) {
    const CrossMatchSettings& settings = work_.settings;
    if (settings.magLimit && !brighterThan(candidate.record, settings.band, *settings.magLimit)) {
      return;
    }
    const std::uint32_t target = candidate.interval->target;
    const TargetPoint& point = work_.points[target];
    const Separation separation = separationFrom(point.raDeg, point.decDeg, candidate.record);
    if (!(separation.distArcsec <= point.radiusArcsec)) return;
    batch_.push_back({target,
                      {candidate.record, zoneIndex_, candidate.recordNumber, separation.distArcsec,
                       separation.paDeg}});
    if (batch_.size() < batchCapacity_) return;
    if (settings.nearest) {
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
    if (work_.settings.nearest) keepNearest();
    work_.matched += static_cast<std::int64_t>(batch_.size());
    if (!work_.spool.add(batch_)) work_.spoolFailed = true;
    batch_.clear();
    batchCapacity_ = batchMatches;
  }

  Work& work_;
  ZoneSweep sweep_;
  std::vector<Match> batch_;
  std::size_t batchCapacity_ = batchMatches;
  int zoneIndex_ = 0;
};

void work(Work& shared) {
  Matcher matcher(shared);
  for (;;) {
    const std::size_t j = shared.nextJob++;
    if (j >= shared.jobs.size() || j > shared.firstFailed.load() || shared.spoolFailed) break;
    const Job& job = shared.jobs[j];
    const ScanStatus status = matcher.run(job);
    if (status != ScanStatus::ok) {
      shared.statuses[j] = status;
      std::size_t failed = shared.firstFailed.load();
      while (j < failed && !shared.firstFailed.compare_exchange_weak(failed, j)) {
      }
    }
    if (--shared.jobsLeft[static_cast<std::size_t>(job.zoneIndex)] == 0) ++shared.zonesDone;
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

}  // namespace

TouchedBins touchedBins(const std::vector<Target>& targets, int threads) {
  return survey(targets, threads).touched;
}

std::vector<PlannedRead> plannedReads(const TargetList& targets, const FindCatalogue& catalogue,
                                      const CrossMatchSettings& settings) {
  Survey surveyed = survey(targets.targets(), settings.threads);
  std::vector<PlannedRead> reads;
  auto plans = std::make_unique<std::array<ZonePlan, zoneCount>>();
  for (const ZoneGroup& group : zoneGroups(surveyed, catalogue)) {
    const auto open = std::make_unique<OpenZones>(group, surveyed, catalogue);
    GroupPlanner planner(targets.targets(), surveyed, group, *open, catalogue, settings);
    while (!planner.done()) {
      const std::vector<int> zones = planner.planNext(*plans);
      for (const Job& job : jobsOf(zones, *plans)) {
        const MatchPiece& piece =
            (*plans)[static_cast<std::size_t>(job.zoneIndex)].pieces[job.piece];
        reads.push_back({job.zoneIndex, piece.position, piece.count});
      }
    }
  }
  return reads;
}

void crossMatch(const TargetList& targets, const FindCatalogue& catalogue,
                const CrossMatchSettings& settings, MatchSpool& spool) {
  std::vector<TargetPoint> points;
  points.reserve(targets.size());
  for (const Target& target : targets.targets()) {
    points.push_back({target.raDeg, target.decDeg, target.radiusDeg * 3600});
  }
  Survey surveyed = survey(targets.targets(), settings.threads);
  const std::vector<ZoneGroup> groups = zoneGroups(surveyed, catalogue);
  int touchedZones = 0;
  for (const ZoneGroup& group : groups) touchedZones += static_cast<int>(group.zones.size());

  Progress progress(settings.progress, touchedZones);
  DiskRequests requests;
  int zonesBefore = 0;
  std::int64_t matchedBefore = 0;
  auto plans = std::make_unique<std::array<ZonePlan, zoneCount>>();
  for (const ZoneGroup& group : groups) {
    requests.request(group.disk);
    const auto open = std::make_unique<OpenZones>(group, surveyed, catalogue);
    GroupPlanner planner(targets.targets(), surveyed, group, *open, catalogue, settings);
    while (!planner.done()) {
      const std::vector<int> zones = planner.planNext(*plans);
      const std::vector<Job> jobs = jobsOf(zones, *plans);
      Work shared{jobs, *plans, *open, points, settings, spool};
      shared.statuses.assign(jobs.size(), ScanStatus::ok);
      int emptyZones = 0;
      for (const int k : zones) {
        const std::size_t pieces = (*plans)[static_cast<std::size_t>(k)].pieces.size();
        shared.jobsLeft[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(pieces);
        if (pieces == 0) ++emptyZones;
      }
      shared.zonesDone = emptyZones;
      const std::size_t threadCount =
          std::min(jobs.size(), static_cast<std::size_t>(std::max(settings.threads, 1)));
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
        const Job& job = jobs[failed];
        const ZonePlan& plan = (*plans)[static_cast<std::size_t>(job.zoneIndex)];
        const BinRun& run = plan.runs[plan.pieces[job.piece].run];
        open->failed(catalogue, job.zoneIndex, run.binFirst, run.binLast, shared.statuses[failed]);
      }
      if (shared.spoolFailed) return;
      zonesBefore += shared.zonesDone;
      matchedBefore += shared.matched;
      progress.show(zonesBefore, matchedBefore);
    }
  }
}

}  // namespace vesk
