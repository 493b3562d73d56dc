#include "search/star_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "search/best_rows.h"
#include "search/job_threads.h"
#include "search/search_plan.h"
#include "search/search_reads.h"
#include "search/sort_row.h"
#include "search/sorted_runs.h"
#include "search/temporary_file.h"
#include "sky/separation.h"

namespace vesk {

namespace {

// Rows a thread gathers before it offers them to the best rows.
constexpr std::size_t offerRows = 1024;

// The first failure of a run of jobs, by job.
class JobFailures {
 public:
  void keep(std::size_t job, SearchStatus status) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!status_.ok() && job_ <= job) return;
    job_ = job;
    status_ = std::move(status);
  }
  // The failure of job, or of any job when job is the end.
  SearchStatus of(std::size_t job) const {
    return job_ == job || job == npos ? status_ : SearchStatus{};
  }
  static constexpr std::size_t npos = ~std::size_t{0};

 private:
  std::mutex mutex_;
  std::size_t job_ = 0;
  SearchStatus status_;
};

class Search {
 public:
  Search(const Catalogue& catalogue, const SearchRequest& request, StarSink& sink,
         const SearchHooks& hooks)
      : request_(request),
        query_(request.query),
        sink_(sink),
        hooks_(hooks),
        reads_(catalogue),
        cone_(query_.shape == SearchShape::cone),
        radiusArcsec_(query_.sizeDeg * 3600),
        centre_(query_.raDeg, query_.decDeg),
        threads_(request.threads > 0 ? request.threads : coresAvailable()),
        batchRows_(std::max<std::size_t>(request.batchRows, 1)) {}

  SearchSummary run();

 private:
  enum class Mode { stream, best, runs };

  // Whether the star is listed; dist gets its distance when the test needs
  // it (a cone), and haveDist says so.
  bool accepts(const StarRecord& record, double& dist, bool& haveDist) const {
    haveDist = false;
    if (query_.magLimit && !brighterThan(record, query_.band, *query_.magLimit)) return false;
    if (!cone_) return true;
    dist = centre_.distanceArcsec(record);
    haveDist = true;
    return dist <= radiusArcsec_;
  }

  PartBuffer& bufferOf(int worker) {
    std::unique_ptr<PartBuffer>& buffer = buffers_[static_cast<std::size_t>(worker)];
    if (!buffer) buffer = std::make_unique<PartBuffer>();
    return *buffer;
  }

  // The derived columns of a batch that a caller asked for and it lacks.
  void derive(StarBatch& batch) const;
  void partDone(const PartRead& part);
  void showProgress();
  bool cancelled() const { return hooks_.cancel != nullptr && hooks_.cancel->load(); }

  SearchStatus streamGroup(const std::vector<PartRead>& parts);
  SearchStatus collectGroup(const std::vector<PartRead>& parts);
  // Hands over rows (next gives them in order, false when the source fails,
  // with its failure) in batches.
  // Hands over total rows (rowsAt reads n of them from first on, in
  // order, with the buffers of a worker) in batches, made on the threads.
  SearchStatus emit(std::uint64_t total, std::size_t batchRows,
                    const std::function<SearchStatus(int worker, std::uint64_t first, std::size_t n,
                                                     SortRow*)>& rowsAt);
  // The threads for reading parts: one for every partsPerThread of them
  // (a thread costs more to start than a few parts take to read), at most
  // the search's.
  int threadsFor(std::size_t parts) const {
    const std::size_t each = std::max<std::size_t>(request_.partsPerThread, 1);
    return static_cast<int>(
        std::clamp<std::size_t>(parts / each, 1, static_cast<std::size_t>(std::max(threads_, 1))));
  }
  // Batches made and not yet handed over at once: two a thread and two
  // more, so that a batch made late holds back the threads little (they
  // make the batches after it meanwhile); one a thread and two more for the
  // rows kept by --max, which hold much of the memory such a query may have
  // already.
  std::size_t window() const {
    const auto threads = static_cast<std::size_t>(std::max(threads_, 1));
    return (mode_ == Mode::best ? 1 : 2) * threads + 2;
  }
  SearchStatus emitCollected();
  bool deliver(StarBatch& batch);
  SearchStatus jobsStatus(const JobsEnding& ending, JobFailures& failures);

  const SearchRequest& request_;
  const SearchQuery& query_;
  StarSink& sink_;
  const SearchHooks& hooks_;
  SearchReads reads_;
  bool cone_;
  double radiusArcsec_;
  CentreSeparations centre_;
  int threads_;
  std::size_t batchRows_;
  Mode mode_ = Mode::stream;
  SortKey key_ = SortKey::catalogue;
  bool pieceKey_ = false;  // the catalogue order of a box read out of it: the piece first
  std::vector<std::unique_ptr<PartBuffer>> buffers_;

  // Found and handed over.
  std::atomic<std::int64_t> found_{0};
  std::int64_t handed_ = 0;
  std::uint64_t sequence_ = 0;
  bool cut_ = false;  // maxRows reached in a stream

  // Progress: parts left in each zone index.
  std::array<std::atomic<std::int64_t>, zoneCount> partsLeft_{};
  std::atomic<int> zonesDone_{0};

  // The sorts.
  std::unique_ptr<BestRows> best_;
  std::unique_ptr<TemporaryFile> file_;
  std::unique_ptr<SortedRuns<SortRow, SortRowBefore>> runs_;
  std::vector<std::vector<SortRow>> locals_;
  std::size_t localCapacity_ = 0;
};

void Search::derive(StarBatch& batch) const {
  const std::size_t n = batch.size();
  if (request_.offsets && batch.draArcsec.size() != n) {
    addOffsets(batch, 0, n, query_.raDeg, query_.decDeg);
  }
  if (request_.galactic && batch.glonDeg.size() != n) addGalactic(batch);
  const bool distances = request_.distances && batch.distArcsec.size() != n;
  const bool angles = request_.positionAngles && batch.paDeg.size() != n;
  if (!distances && !angles) return;
  if (distances) batch.distArcsec.resize(n);
  if (angles) batch.paDeg.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const StarRecord record{batch.ra[i], batch.spd[i], batch.magWord[i]};
    if (angles && distances) {
      const Separation separation = centre_.separation(record);
      batch.paDeg[i] = separation.paDeg;
      batch.distArcsec[i] = separation.distArcsec;
    } else if (angles) {
      batch.paDeg[i] = centre_.positionAngleDeg(record);
    } else {
      batch.distArcsec[i] = centre_.distanceArcsec(record);
    }
  }
}

void Search::partDone(const PartRead& part) {
  if (--partsLeft_[static_cast<std::size_t>(reads_.zoneOf(part))] == 0) ++zonesDone_;
}

void Search::showProgress() {
  if (!hooks_.progress) return;
  SearchProgress progress;
  progress.zonesDone = zonesDone_.load();
  progress.zones = static_cast<int>(reads_.zoneCount());
  progress.starsFound = found_.load();
  progress.rowsHanded = handed_;
  hooks_.progress(progress);
}

bool Search::deliver(StarBatch& batch) {
  if (request_.maxRows) {
    const auto left =
        static_cast<std::uint64_t>(std::max<std::int64_t>(*request_.maxRows - handed_, 0));
    if (batch.size() >= left) {
      cut_ = true;
      if (batch.size() > left) {
        // Only a stream is cut here: the batch is prepared again, cut.
        const auto n = static_cast<std::size_t>(left);
        batch.ids.resize(n);
        batch.ra.resize(n);
        batch.spd.resize(n);
        batch.magWord.resize(n);
        if (!batch.distArcsec.empty()) batch.distArcsec.resize(n);
        if (!batch.paDeg.empty()) batch.paDeg.resize(n);
        batch.prepared.clear();
        if (n > 0) sink_.prepare(batch);
      }
    }
  }
  if (batch.size() > 0) {
    batch.sequence = sequence_++;
    handed_ += static_cast<std::int64_t>(batch.size());
    if (!sink_.take(batch)) return false;
  }
  return !cut_;
}

SearchStatus Search::jobsStatus(const JobsEnding& ending, JobFailures& failures) {
  switch (ending.kind) {
    case JobsEnding::done:
      return {};
    case JobsEnding::failed:
      return failures.of(ending.failedJob);
    case JobsEnding::stopped:
      if (cut_) return {};
      return searchFailed(SearchFailure::stopped, {}, "stopped");
    case JobsEnding::cancelled:
      break;
  }
  return searchFailed(SearchFailure::cancelled, {}, "the search was cancelled");
}

SearchStatus Search::streamGroup(const std::vector<PartRead>& parts) {
  JobFailures failures;
  BatchJobs jobs;
  jobs.count = parts.size();
  jobs.fill = [&](int worker, std::size_t job, StarBatch& batch) {
    const PartRead& part = parts[job];
    const SearchStatus status = reads_.read(
        part, bufferOf(worker),
        [&](const StarRecord& record, std::int32_t zoneIndex, std::int64_t recordNumber) {
          double dist = 0;
          bool haveDist = false;
          if (!accepts(record, dist, haveDist)) return;
          batch.ids.push_back(std::int64_t{zoneIndex} * 1000000000 + recordNumber);
          batch.ra.push_back(record.ra);
          batch.spd.push_back(record.spd);
          batch.magWord.push_back(record.magWord);
          if (request_.positionAngles) {
            const Separation separation = centre_.separation(record);
            batch.paDeg.push_back(separation.paDeg);
            if (request_.distances) batch.distArcsec.push_back(separation.distArcsec);
          } else if (request_.distances) {
            batch.distArcsec.push_back(haveDist ? dist : centre_.distanceArcsec(record));
          }
        });
    partDone(part);
    if (!status.ok()) {
      failures.keep(job, status);
      return false;
    }
    found_ += static_cast<std::int64_t>(batch.size());
    return true;
  };
  jobs.prepare = [this](StarBatch& batch) {
    if (batch.size() == 0) return;
    derive(batch);
    sink_.prepare(batch);
  };
  jobs.deliver = [this](StarBatch& batch) { return deliver(batch); };
  jobs.idle = [this] { showProgress(); };
  jobs.cancel = hooks_.cancel;
  return jobsStatus(runBatchJobs(threadsFor(parts.size()), window(), jobs), failures);
}

SearchStatus Search::collectGroup(const std::vector<PartRead>& parts) {
  JobFailures failures;
  const auto work = [&](int worker, std::size_t job) {
    const PartRead& part = parts[job];
    std::vector<SortRow>& local = locals_[static_cast<std::size_t>(worker)];
    // A run's room taken at once (its pages only as they fill), so that it
    // is never moved as it grows.
    if (mode_ == Mode::runs && local.capacity() < localCapacity_) local.reserve(localCapacity_);
    SearchStatus spilled;
    std::int64_t found = 0;
    const SearchStatus status = reads_.read(
        part, bufferOf(worker),
        [&](const StarRecord& record, std::int32_t zoneIndex, std::int64_t recordNumber) {
          double dist = 0;
          bool haveDist = false;
          if (!accepts(record, dist, haveDist)) return;
          ++found;
          std::uint64_t key = 0;
          if (pieceKey_) {
            key = part.piece;
          } else if (key_ == SortKey::distance) {
            key = sortKeyOf(key_, record, haveDist ? dist : centre_.distanceArcsec(record));
          } else {
            key = sortKeyOf(key_, record, 0);
          }
          if (mode_ == Mode::best && key > best_->bound()) return;
          local.push_back({key, std::int64_t{zoneIndex} * 1000000000 + recordNumber, record.ra,
                           record.spd, record.magWord});
          if (mode_ == Mode::best) {
            if (local.size() >= offerRows) best_->offer(local);
          } else if (local.size() >= localCapacity_ && spilled.ok()) {
            spilled = runs_->spill(local);
          }
        });
    partDone(part);
    found_ += found;
    if (!status.ok()) {
      failures.keep(job, status);
      return false;
    }
    if (!spilled.ok()) {
      failures.keep(job, spilled);
      return false;
    }
    return true;
  };
  return jobsStatus(
      runJobs(
          threadsFor(parts.size()), parts.size(), work, [this] { showProgress(); }, hooks_.cancel),
      failures);
}

SearchStatus Search::emit(std::uint64_t total, std::size_t batchRows,
                          const std::function<SearchStatus(int worker, std::uint64_t first,
                                                           std::size_t n, SortRow*)>& rowsAt) {
  if (request_.maxRows) {
    total =
        std::min(total, static_cast<std::uint64_t>(std::max<std::int64_t>(*request_.maxRows, 0)));
  }
  JobFailures failures;
  BatchJobs jobs;
  jobs.count = static_cast<std::size_t>((total + batchRows - 1) / batchRows);
  const bool keyIsDistance = key_ == SortKey::distance && !pieceKey_;
  std::vector<std::vector<SortRow>> rows(buffers_.size());  // each worker's
  jobs.fill = [&](int worker, std::size_t job, StarBatch& batch) {
    const std::uint64_t first = std::uint64_t{job} * batchRows;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(total - first, batchRows));
    std::vector<SortRow>& batchRowsOf = rows[static_cast<std::size_t>(worker)];
    batchRowsOf.resize(n);
    if (const SearchStatus read = rowsAt(worker, first, n, batchRowsOf.data()); !read.ok()) {
      failures.keep(job, read);
      return false;
    }
    batch.ids.resize(n);
    batch.ra.resize(n);
    batch.spd.resize(n);
    batch.magWord.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      batch.ids[i] = batchRowsOf[i].id;
      batch.ra[i] = batchRowsOf[i].ra;
      batch.spd[i] = batchRowsOf[i].spd;
      batch.magWord[i] = batchRowsOf[i].magWord;
    }
    if (keyIsDistance && request_.distances) {
      batch.distArcsec.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(&batch.distArcsec[i], &batchRowsOf[i].key, sizeof(double));
      }
    }
    return true;
  };
  jobs.prepare = [this](StarBatch& batch) {
    derive(batch);
    sink_.prepare(batch);
  };
  jobs.deliver = [this](StarBatch& batch) { return deliver(batch); };
  jobs.idle = [this] { showProgress(); };
  jobs.cancel = hooks_.cancel;
  return jobsStatus(runBatchJobs(threads_, window(), jobs), failures);
}

SearchStatus Search::emitCollected() {
  if (hooks_.counted) hooks_.counted(found_.load());
  if (mode_ == Mode::best) {
    for (std::vector<SortRow>& local : locals_) best_->offer(local);
    const std::vector<SortRow> rows = best_->take();
    return emit(rows.size(), batchRows_,
                [&](int, std::uint64_t first, std::size_t n, SortRow* out) {
                  std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(first), n, out);
                  return SearchStatus{};
                });
  }
  // Each thread's last rows, sorted on the threads: as runs in memory when
  // the sort has written none, else written too, so that the merge's memory
  // is free for the batches.
  std::vector<std::size_t> held;
  for (std::size_t k = 0; k < locals_.size(); ++k) {
    if (!locals_[k].empty()) held.push_back(k);
  }
  const bool spill = runs_->runsSpilled() > 0;
  JobFailures failures;
  const JobsEnding ended = runJobs(
      threads_, held.size(),
      [&](int, std::size_t job) {
        std::vector<SortRow>& rows = locals_[held[job]];
        if (!spill) {
          runs_->keep(std::move(rows));
          return true;
        }
        const SearchStatus written = runs_->spill(rows);
        std::vector<SortRow>().swap(rows);
        if (written.ok()) return true;
        failures.keep(job, written);
        return false;
      },
      {}, nullptr);
  if (const SearchStatus status = jobsStatus(ended, failures); !status.ok()) return status;
  runs_->finish();
  using Runs = SortedRuns<SortRow, SortRowBefore>;
  std::vector<std::unique_ptr<Runs::Reader>> readers(buffers_.size());
  // A batch's merge begins where the runs' samples place it, among a few of
  // each run's rows that it reads and passes over: larger batches pass over
  // fewer, and each run gives a batch about batchRows / runs rows.
  const std::size_t batchRows = 4 * batchRows_;
  const std::size_t chunkRows = std::clamp<std::size_t>(
      2 * batchRows / std::max<std::size_t>(runs_->runCount(), 1) + 16, 16, 4096);
  return emit(runs_->rowCount(), batchRows,
              [&](int worker, std::uint64_t first, std::size_t n, SortRow* out) {
                std::unique_ptr<Runs::Reader>& reader = readers[static_cast<std::size_t>(worker)];
                if (!reader) reader = std::make_unique<Runs::Reader>(*runs_, chunkRows);
                return runs_->read(first, n, out, *reader);
              });
}

SearchSummary Search::run() {
  SearchSummary summary;
  const std::vector<ScanPiece> pieces =
      cone_ ? planCone(query_.raDeg, query_.decDeg, query_.sizeDeg)
            : planBox(query_.raHours, query_.decDeg, query_.sizeDeg);
  summary.status = reads_.plan(pieces, cone_);
  if (!summary.status.ok()) return summary;

  key_ = request_.sort;
  const bool counts = request_.countAll && request_.maxRows;
  if (key_ == SortKey::catalogue && reads_.readsInPieceOrder() && !counts) {
    mode_ = Mode::stream;
  } else {
    // A cone's catalogue order is that of the ids; a box's is by piece.
    pieceKey_ = key_ == SortKey::catalogue && !cone_;
    const bool fewRows = request_.maxRows &&
                         static_cast<std::uint64_t>(std::max<std::int64_t>(*request_.maxRows, 0)) <=
                             request_.sortMemoryBytes / (sizeof(SortRow) * 9 / 8);
    mode_ = fewRows ? Mode::best : Mode::runs;
    locals_.resize(static_cast<std::size_t>(std::max(threads_, 1)));
    if (mode_ == Mode::best) {
      best_ = std::make_unique<BestRows>(static_cast<std::uint64_t>(*request_.maxRows));
    } else {
      file_ = std::make_unique<TemporaryFile>(request_.temporaryDirectory);
      runs_ = std::make_unique<SortedRuns<SortRow, SortRowBefore>>(*file_);
      localCapacity_ =
          std::max<std::size_t>(request_.sortMemoryBytes / sizeof(SortRow) / locals_.size(), 1);
    }
  }
  buffers_.resize(static_cast<std::size_t>(std::max(threads_, 1)));

  for (const ZoneGroup& group : reads_.groups()) {
    if (cancelled()) {
      summary.status = searchFailed(SearchFailure::cancelled, {}, "the search was cancelled");
      break;
    }
    if (group.disk > 0 && hooks_.requestDisk && !hooks_.requestDisk(group.disk, group.firstZone)) {
      summary.status =
          searchFailed(SearchFailure::diskRefused, {},
                       "disk " + std::to_string(group.disk) + " is not there (it holds " +
                           acceleratorFileName(group.firstZone) + ")");
      break;
    }
    std::vector<PartRead> parts;
    const SearchStatus opened = reads_.open(group, parts);
    for (const PartRead& part : parts) ++partsLeft_[static_cast<std::size_t>(reads_.zoneOf(part))];
    const SearchStatus read = mode_ == Mode::stream ? streamGroup(parts) : collectGroup(parts);
    summary.status = !read.ok() ? read : opened;
    if (!summary.status.ok() || cut_) break;
  }
  if (summary.status.ok() && mode_ != Mode::stream) summary.status = emitCollected();
  summary.rows = handed_;
  summary.starsFound = found_.load();
  summary.bytesRead = reads_.bytesRead();
  summary.runsSpilled = runs_ ? runs_->runsSpilled() : 0;
  if (file_) summary.leftBehind = file_->leftBehind();
  return summary;
}

}  // namespace

SearchSummary runSearch(const Catalogue& catalogue, const SearchRequest& request, StarSink& sink,
                        const SearchHooks& hooks) {
  Search search(catalogue, request, sink, hooks);
  return search.run();
}

}  // namespace vesk
