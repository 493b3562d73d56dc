#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "search/search_status.h"
#include "search/temporary_file.h"

namespace vesk {

// Rows sorted in runs, each run in memory or written to a temporary file,
// and merged back into one sorted sequence: a sort whose memory does not
// grow with the number of rows. Row is trivially copyable (a run goes to
// the file as its bytes); before(a, b) says whether a comes first. Runs may
// be added from several threads at once; the merge is read from one.
template <typename Row, typename Before>
class SortedRuns {
  static_assert(std::is_trivially_copyable_v<Row>);

 public:
  explicit SortedRuns(TemporaryFile& file, Before before = {}) : file_(file), before_(before) {}

  // Sorts rows in the calling thread and writes them to the file as one run;
  // leaves rows empty (keeping its room). Gives the file's failure, if any.
  SearchStatus spill(std::vector<Row>& rows) {
    if (rows.empty()) return {};
    std::sort(rows.begin(), rows.end(), before_);
    std::uint64_t offset = 0;
    const SearchStatus written = file_.append(rows.data(), rows.size() * sizeof(Row), offset);
    if (written.ok()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      fileRuns_.push_back({offset / sizeof(Row), rows.size()});
      rows_ += rows.size();
    }
    rows.clear();
    return written;
  }

  // Sorts rows in the calling thread and keeps them as a run in memory,
  // taking them.
  void keep(std::vector<Row>&& rows) {
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end(), before_);
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_ += rows.size();
    memoryRuns_.push_back(std::move(rows));
  }

  std::size_t runsSpilled() const { return fileRuns_.size(); }
  std::uint64_t rowCount() const { return rows_; }

  // Readies the merge of every run, reading readRows rows (at least 1) of a
  // run of the file at a time. Gives the file's failure, if any.
  SearchStatus startMerge(std::size_t readRows) {
    readRows_ = std::max<std::size_t>(readRows, 1);
    readers_.clear();
    for (const FileRun& run : fileRuns_) {
      Reader reader;
      reader.nextInFile = run.first;
      reader.endInFile = run.first + run.count;
      readers_.push_back(std::move(reader));
    }
    for (std::vector<Row>& rows : memoryRuns_) {
      Reader reader;
      reader.buffer = std::move(rows);
      readers_.push_back(std::move(reader));
    }
    memoryRuns_.clear();
    heap_.clear();
    for (std::size_t r = 0; r < readers_.size(); ++r) {
      if (!fill(readers_[r])) return status_;
      if (readers_[r].at < readers_[r].buffer.size()) heap_.push_back(r);
    }
    std::make_heap(heap_.begin(), heap_.end(), later());
    return status_;
  }

  // The next row in order; false after the last, and when a run cannot be
  // read back from the file (status says why).
  bool next(Row& row) {
    if (heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), later());
    Reader& reader = readers_[heap_.back()];
    row = reader.buffer[reader.at++];
    if (!fill(reader)) {
      heap_.clear();
      return false;
    }
    if (reader.at < reader.buffer.size()) {
      std::push_heap(heap_.begin(), heap_.end(), later());
    } else {
      heap_.pop_back();
    }
    return true;
  }

  const SearchStatus& status() const { return status_; }

 private:
  struct FileRun {
    std::uint64_t first;  // rows before it in the file
    std::uint64_t count;
  };
  struct Reader {
    std::vector<Row> buffer;
    std::size_t at = 0;
    std::uint64_t nextInFile = 0;  // the file's row to read next
    std::uint64_t endInFile = 0;
  };

  // Whether reader a's row comes after reader b's: the heap's order.
  auto later() const {
    return [this](std::size_t a, std::size_t b) {
      return before_(readers_[b].buffer[readers_[b].at], readers_[a].buffer[readers_[a].at]);
    };
  }

  // A reader whose buffer is used up gets the next rows of its run.
  bool fill(Reader& reader) {
    if (reader.at < reader.buffer.size() || reader.nextInFile == reader.endInFile) return true;
    const std::uint64_t n =
        std::min<std::uint64_t>(readRows_, reader.endInFile - reader.nextInFile);
    reader.buffer.resize(n);
    reader.at = 0;
    status_ = file_.read(reader.buffer.data(), n * sizeof(Row), reader.nextInFile * sizeof(Row));
    if (!status_.ok()) return false;
    reader.nextInFile += n;
    return true;
  }

  TemporaryFile& file_;
  Before before_;
  std::mutex mutex_;
  std::vector<FileRun> fileRuns_;
  std::vector<std::vector<Row>> memoryRuns_;
  std::uint64_t rows_ = 0;
  std::size_t readRows_ = 1;
  std::vector<Reader> readers_;
  std::vector<std::size_t> heap_;
  SearchStatus status_;
};

}  // namespace vesk
