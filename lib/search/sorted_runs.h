#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "search/search_status.h"
#include "search/temporary_file.h"

namespace vesk {

// Rows sorted in runs, each run in memory or written to a temporary file,
// and merged back into one sorted sequence: a sort whose memory does not
// grow with the number of rows (besides one row in every sampleEvery of a
// run, which it keeps). Row is trivially copyable (a run goes to the file as
// its bytes); before(a, b) says whether a comes first, and no two rows are
// equal. Runs may be added from several threads at once; once finish has
// been called, any stretch of the merged rows can be read, from several
// threads at once: a thread's merge begins at the stretch's first row,
// found from the samples and a few of each run's rows.
template <typename Row, typename Before>
class SortedRuns {
  static_assert(std::is_trivially_copyable_v<Row>);

 public:
  // Rows of a run between two of its samples.
  static constexpr std::size_t sampleEvery = 64;

  explicit SortedRuns(TemporaryFile& file, Before before = {}) : file_(file), before_(before) {}

  // Sorts rows in the calling thread and writes them to the file as one run;
  // leaves rows empty (keeping its room). Gives the file's failure, if any.
  SearchStatus spill(std::vector<Row>& rows) {
    if (rows.empty()) return {};
    std::sort(rows.begin(), rows.end(), before_);
    std::uint64_t offset = 0;
    const SearchStatus written = file_.append(rows.data(), rows.size() * sizeof(Row), offset);
    if (written.ok()) {
      Run run;
      run.first = offset / sizeof(Row);
      run.count = rows.size();
      run.samples = samplesOf(rows);
      const std::lock_guard<std::mutex> lock(mutex_);
      runs_.push_back(std::move(run));
      ++spilled_;
      rowCount_ += rows.size();
    }
    rows.clear();
    return written;
  }

  // Sorts rows in the calling thread and keeps them as a run in memory,
  // taking them.
  void keep(std::vector<Row>&& rows) {
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end(), before_);
    Run run;
    run.count = rows.size();
    run.rows = std::move(rows);
    const std::lock_guard<std::mutex> lock(mutex_);
    rowCount_ += run.count;
    runs_.push_back(std::move(run));
  }

  std::size_t runsSpilled() const { return spilled_; }
  // Runs in memory and in the file.
  std::size_t runCount() const { return runs_.size(); }

  // After the last run: readies the reading of the merged rows.
  void finish() {
    samples_.clear();
    for (const Run& run : runs_) {
      if (run.inMemory()) {
        for (std::size_t i = 0; i < run.rows.size(); i += sampleEvery) {
          samples_.push_back(run.rows[i]);
        }
      } else {
        samples_.insert(samples_.end(), run.samples.begin(), run.samples.end());
      }
    }
    std::sort(samples_.begin(), samples_.end(), before_);
  }

  std::uint64_t rowCount() const { return rowCount_; }

  // What one thread needs to read stretches: a buffer for each run.
  class Reader;

  // Reads rows first to first + count - 1 (from 0) of the merged rows into
  // rows, with reader's buffers. Gives ok, or the temporary file's failure
  // to read back.
  SearchStatus read(std::uint64_t first, std::size_t count, Row* rows, Reader& reader) const;

  // The merged rows one after the other, on one thread: finish, then next
  // until it gives false (after the last row, or when a run cannot be read
  // back: status says why). readRows: rows of a run of the file read at
  // once.
  SearchStatus startMerge(std::size_t readRows);
  bool next(Row& row);
  const SearchStatus& status() const { return status_; }

 private:
  struct Run {
    std::uint64_t first = 0;  // in the file: rows before it
    std::uint64_t count = 0;
    std::vector<Row> rows;     // in memory: the run itself
    std::vector<Row> samples;  // in the file: rows 0, sampleEvery, 2 sampleEvery, ...
    bool inMemory() const { return !rows.empty(); }
  };

  std::vector<Row> samplesOf(const std::vector<Row>& rows) const {
    std::vector<Row> samples;
    samples.reserve(rows.size() / sampleEvery + 1);
    for (std::size_t i = 0; i < rows.size(); i += sampleEvery) samples.push_back(rows[i]);
    return samples;
  }

  // The rows of run r before row, at most: from its samples alone.
  std::uint64_t fewerThanAtMost(const Run& run, const Row& row) const {
    if (run.inMemory()) {
      return static_cast<std::uint64_t>(
          std::lower_bound(run.rows.begin(), run.rows.end(), row, before_) - run.rows.begin());
    }
    const auto samples = static_cast<std::uint64_t>(
        std::lower_bound(run.samples.begin(), run.samples.end(), row, before_) -
        run.samples.begin());
    return std::min(samples * sampleEvery, run.count);
  }

  TemporaryFile& file_;
  Before before_;
  std::mutex mutex_;
  std::vector<Run> runs_;
  std::vector<Row> samples_;  // of every run, in order
  std::size_t spilled_ = 0;
  std::uint64_t rowCount_ = 0;
  std::unique_ptr<Reader> merge_;  // startMerge's
  SearchStatus status_;
};

template <typename Row, typename Before>
class SortedRuns<Row, Before>::Reader {
 public:
  // chunkRows: rows of a run of the file read at once.
  explicit Reader(const SortedRuns& runs, std::size_t chunkRows = 256)
      : runs_(runs), chunkRows_(std::max<std::size_t>(chunkRows, 1)), cursors_(runs.runs_.size()) {}

 private:
  friend class SortedRuns;
  struct Cursor {
    std::uint64_t next = 0;  // the run's next row
    std::vector<Row> chunk;  // a file run's rows from chunkFirst on
    std::uint64_t chunkFirst = 0;
  };

  // The run's row at position, read when its chunk does not hold it.
  SearchStatus rowAt(std::size_t r, std::uint64_t position, const Row*& row) {
    const Run& run = runs_.runs_[r];
    if (run.inMemory()) {
      row = &run.rows[position];
      return {};
    }
    Cursor& cursor = cursors_[r];
    if (position < cursor.chunkFirst || position >= cursor.chunkFirst + cursor.chunk.size()) {
      const std::uint64_t n = std::min<std::uint64_t>(chunkRows_, run.count - position);
      cursor.chunk.resize(n);
      cursor.chunkFirst = position;
      const SearchStatus read = runs_.file_.read(cursor.chunk.data(), n * sizeof(Row),
                                                 (run.first + position) * sizeof(Row));
      if (!read.ok()) {
        cursor.chunk.clear();
        return read;
      }
    }
    row = &cursor.chunk[position - cursor.chunkFirst];
    return {};
  }

  // The rows of run r before row, exactly: from its samples, then the rows
  // between the last sample before row and the next, read with the rows
  // after them that the merge will read next.
  SearchStatus fewerThan(std::size_t r, const Row& row, std::uint64_t& count) {
    const Run& run = runs_.runs_[r];
    if (run.inMemory()) {
      count = runs_.fewerThanAtMost(run, row);
      return {};
    }
    const auto samples = static_cast<std::uint64_t>(
        std::lower_bound(run.samples.begin(), run.samples.end(), row, runs_.before_) -
        run.samples.begin());
    count = 0;
    if (samples == 0) return {};
    // Sample samples - 1 comes before row, sample samples (if any) not.
    const std::uint64_t lo = (samples - 1) * sampleEvery + 1;
    const std::uint64_t hi = std::min(samples * sampleEvery, run.count);
    Cursor& cursor = cursors_[r];
    cursor.chunk.resize(std::min<std::uint64_t>(hi - lo + chunkRows_, run.count - lo));
    cursor.chunkFirst = lo;
    if (!cursor.chunk.empty()) {
      const SearchStatus read = runs_.file_.read(
          cursor.chunk.data(), cursor.chunk.size() * sizeof(Row), (run.first + lo) * sizeof(Row));
      if (!read.ok()) {
        cursor.chunk.clear();
        return read;
      }
    }
    const auto between = cursor.chunk.begin() + static_cast<std::ptrdiff_t>(hi - lo);
    count = lo + static_cast<std::uint64_t>(
                     std::lower_bound(cursor.chunk.begin(), between, row, runs_.before_) -
                     cursor.chunk.begin());
    return {};
  }

  // Whether run a's next row comes before run b's; a run with no rows left
  // comes after every other.
  bool beats(std::size_t a, std::size_t b) {
    if (!live(a)) return false;
    if (!live(b)) return true;
    return runs_.before_(*heads_[a], *heads_[b]);
  }
  bool live(std::size_t r) const { return r < heads_.size() && heads_[r] != nullptr; }
  std::size_t play(std::size_t node) {
    if (node >= leaves_) return node - leaves_;
    const std::size_t left = play(2 * node);
    const std::size_t right = play(2 * node + 1);
    if (beats(right, left)) {
      losers_[node] = left;
      return right;
    }
    losers_[node] = right;
    return left;
  }
  SearchStatus advance(std::size_t r) {
    Cursor& cursor = cursors_[r];
    heads_[r] = nullptr;
    if (cursor.next >= runs_.runs_[r].count) return {};
    return rowAt(r, cursor.next++, heads_[r]);
  }

  // Begins the merge at the runs' rows start (the rows before them in each
  // run).
  SearchStatus begin(const std::vector<std::uint64_t>& start) {
    const std::size_t k = runs_.runs_.size();
    heads_.assign(k, nullptr);
    for (std::size_t r = 0; r < k; ++r) {
      cursors_[r].next = start[r];
      if (const SearchStatus read = advance(r); !read.ok()) return read;
    }
    leaves_ = 1;
    while (leaves_ < k) leaves_ *= 2;
    losers_.assign(leaves_, 0);
    winner_ = play(1);
    return {};
  }
  // The merge's next row; false after the last, or a failure (in failure).
  bool pull(Row& row, SearchStatus& failure) {
    if (!live(winner_)) return false;
    row = *heads_[winner_];
    if (failure = advance(winner_); !failure.ok()) return false;
    // The winner's new first row plays its way up again.
    std::size_t contender = winner_;
    for (std::size_t node = (winner_ + leaves_) / 2; node >= 1; node /= 2) {
      if (beats(losers_[node], contender)) std::swap(losers_[node], contender);
    }
    winner_ = contender;
    return true;
  }

  const SortedRuns& runs_;
  std::size_t chunkRows_;
  std::size_t winner_ = 0;
  std::vector<Cursor> cursors_;
  std::vector<const Row*> heads_;
  std::size_t leaves_ = 1;
  std::vector<std::size_t> losers_;
};

template <typename Row, typename Before>
SearchStatus SortedRuns<Row, Before>::read(std::uint64_t first, std::size_t count, Row* rows,
                                           Reader& reader) const {
  const std::size_t k = runs_.size();
  // The last sample that has at most first rows before it, as the samples
  // tell (they tell at most as many as there are): the merge begins there,
  // and passes over the rows between it and the first one read.
  std::vector<std::uint64_t> start(k, 0);
  const auto atMostBefore = [&](const Row& row) {
    std::uint64_t atMost = 0;
    for (const Run& run : runs_) atMost += fewerThanAtMost(run, row);
    return atMost;
  };
  std::size_t lo = 0;
  std::size_t hi = samples_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (atMostBefore(samples_[mid]) <= first) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const Row* from = lo > 0 ? &samples_[lo - 1] : nullptr;
  std::uint64_t fromAtMost = 0;
  std::uint64_t skip = first;
  if (from != nullptr) {
    fromAtMost = 0;
    for (std::size_t r = 0; r < k; ++r) {
      if (const SearchStatus counted = reader.fewerThan(r, *from, start[r]); !counted.ok()) {
        return counted;
      }
      fromAtMost += start[r];
    }
    skip = first - fromAtMost;
  }
  if (const SearchStatus begun = reader.begin(start); !begun.ok()) return begun;
  Row row{};
  SearchStatus failure;
  for (std::uint64_t n = 0; n < skip + count; ++n) {
    if (!reader.pull(row, failure)) return failure;
    if (n >= skip) rows[n - skip] = row;
  }
  return {};
}

template <typename Row, typename Before>
SearchStatus SortedRuns<Row, Before>::startMerge(std::size_t readRows) {
  finish();
  merge_ = std::make_unique<Reader>(*this, readRows);
  status_ = merge_->begin(std::vector<std::uint64_t>(runs_.size(), 0));
  return status_;
}

template <typename Row, typename Before>
bool SortedRuns<Row, Before>::next(Row& row) {
  return status_.ok() && merge_ && merge_->pull(row, status_);
}

}  // namespace vesk
