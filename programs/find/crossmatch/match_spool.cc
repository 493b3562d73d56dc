/*
 * Sorts more matches than memory may hold, by target, then distance, then star id, using sorted
 * runs in a temporary file. Threads call add, which gathers matches in one shared buffer and, each
 * time it fills, sorts it and writes it out as a run. Once all adding is over, finish sorts what
 * is still held and sets up a heap over the runs and the parts in memory. After that, next takes
 * the matches off the heap one by one, dropping repeats.
 */
#include "find/crossmatch/match_spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vesk {

namespace {

// Matches read from one run of the file at a time.
constexpr std::size_t readerMatches = 4096;

bool sameStar(const Match& a, const Match& b) {
  return a.target == b.target && starId(a.star) == starId(b.star);
}

}  // namespace

bool matchBefore(const Match& a, const Match& b) {
  if (a.target != b.target) return a.target < b.target;
  if (a.star.distArcsec != b.star.distArcsec) return a.star.distArcsec < b.star.distArcsec;
  return starId(a.star) < starId(b.star);
}

struct MatchSpool::RunReader {
  std::vector<Match> buffer;
  std::size_t at = 0;
  std::uint64_t nextInFile = 0;  // index in the file of the next match to read
  std::uint64_t endInFile = 0;
  bool inMemory = false;  // the matches held, not a run of the file
};

// The memory is shared out by threads because each adding thread can have a full run of its own in
// hand while it writes. Room for 16384 matches and 8 threads gives runs of 2048; the least is 1,
// so that add always moves forward.
MatchSpool::MatchSpool(std::size_t memoryBytes, int threads)
    : threads_(std::max(threads, 1)),
      capacity_(std::max<std::size_t>(
          memoryBytes / sizeof(Match) / static_cast<std::size_t>(threads_), 1)) {}

MatchSpool::~MatchSpool() {
  if (fd_ >= 0) ::close(fd_);
}

void MatchSpool::fail(const std::string& failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.empty()) failure_ = failure;
  failed_ = true;
}

// Called with mutex_ held, so it sets the failure itself: fail would lock the same mutex again.
bool MatchSpool::openFile() {
  const char* tmp = std::getenv("TMPDIR");
  directory_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string pattern = directory_ + "/vesk-find-matches.XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    failure_ = "cannot write a temporary file in " + directory_ + " (" + std::strerror(errno) + ")";
    failed_ = true;
    return false;
  }
  ::unlink(pattern.c_str());
  return true;
}

// Fills held_ up to capacity_ and spills it each time. With a capacity of 5, 3 held and a batch of
// 9, it takes 2 and writes a run, takes 5 and writes another, then keeps 2. The batch comes back
// empty, even after a failure.
bool MatchSpool::add(std::vector<Match>& batch) {
  std::size_t i = 0;
  while (i < batch.size()) {
    std::vector<Match> run;
    std::uint64_t first = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (failed_) break;
      const std::size_t n = std::min(batch.size() - i, capacity_ - held_.size());
      held_.insert(held_.end(), batch.begin() + static_cast<std::ptrdiff_t>(i),
                   batch.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
      if (held_.size() < capacity_) continue;
      if (fd_ < 0 && !openFile()) break;
      // The run's place in the file is taken now; it is sorted and written
      // outside the lock.
      run.swap(held_);
      held_.reserve(capacity_);
      // Places are counted in matches and never overlap, so threads can write their runs at the
      // same time, each at its own offset.
      first = written_;
      written_ += run.size();
      runs_.push_back({first, run.size()});
    }
    if (!writeRun(run, first)) break;
  }
  batch.clear();
  const std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

bool MatchSpool::writeRun(std::vector<Match>& run, std::uint64_t first) {
  std::sort(run.begin(), run.end(), matchBefore);
  const char* bytes = reinterpret_cast<const char*>(run.data());
  std::size_t left = run.size() * sizeof(Match);
  auto offset = static_cast<off_t>(first * sizeof(Match));
  while (left > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, left, offset);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk.
    if (n <= 0) {
      fail("cannot write a temporary file in " + directory_ + " (" +
           std::strerror(n < 0 ? errno : ENOSPC) + ")");
      return false;
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Reads the shared state without the lock, so no thread may still be adding.
std::string MatchSpool::finish() {
  if (!failure_.empty()) return failure_;
  // What is still held is sorted in parts, on every thread, and merged with
  // the runs of the file.
  const std::size_t parts =
      std::clamp<std::size_t>(held_.size() / 65536, 1, static_cast<std::size_t>(threads_));
  // One reader for each run of the file, then one for each part in memory. With 200000 matches
  // held and 8 threads there are 3 parts; with nothing held there is one empty part, which stays
  // off the heap.
  readers_.clear();
  readers_.resize(runs_.size() + parts);
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    readers_[r].nextInFile = runs_[r].first;
    readers_[r].endInFile = runs_[r].first + runs_[r].count;
  }
  for (std::size_t p = 0; p < parts; ++p) {
    RunReader& memory = readers_[runs_.size() + p];
    memory.inMemory = true;
    const std::size_t from = held_.size() * p / parts;
    const std::size_t to = held_.size() * (p + 1) / parts;
    memory.buffer.assign(held_.begin() + static_cast<std::ptrdiff_t>(from),
                         held_.begin() + static_cast<std::ptrdiff_t>(to));
  }
  // The swap gives the memory back, which clear would not do.
  std::vector<Match>().swap(held_);
  {
    std::vector<std::thread> sorting;
    for (std::size_t p = 1; p < parts; ++p) {
      sorting.emplace_back([this, p] {
        std::vector<Match>& buffer = readers_[runs_.size() + p].buffer;
        std::sort(buffer.begin(), buffer.end(), matchBefore);
      });
    }
    std::vector<Match>& buffer = readers_[runs_.size()].buffer;
    std::sort(buffer.begin(), buffer.end(), matchBefore);
    for (std::thread& thread : sorting) thread.join();
  }
  heap_.clear();
  // The standard heap keeps its greatest element on top, so the order is turned round to have the
  // earliest match there. It looks at each reader's current match, so a reader in the heap must
  // have one.
  const auto later = [this](std::size_t a, std::size_t b) {
    return matchBefore(readers_[b].buffer[readers_[b].at], readers_[a].buffer[readers_[a].at]);
  };
  for (std::size_t r = 0; r < readers_.size(); ++r) {
    if (!fill(readers_[r])) return failure_;
    if (readers_[r].at < readers_[r].buffer.size()) heap_.push_back(r);
  }
  std::make_heap(heap_.begin(), heap_.end(), later);
  haveLast_ = false;
  return {};
}

// Reads on only when the buffer is used up: a run of 10000 comes as 4096, 4096 and 1808. It also
// returns true at the end of a run, so callers compare at with the buffer's size.
bool MatchSpool::fill(RunReader& reader) {
  if (reader.inMemory || reader.at < reader.buffer.size() ||
      reader.nextInFile == reader.endInFile) {
    return true;
  }
  const std::uint64_t n =
      std::min<std::uint64_t>(readerMatches, reader.endInFile - reader.nextInFile);
  reader.buffer.resize(n);
  reader.at = 0;
  char* bytes = reinterpret_cast<char*>(reader.buffer.data());
  std::size_t left = n * sizeof(Match);
  auto offset = static_cast<off_t>(reader.nextInFile * sizeof(Match));
  while (left > 0) {
    const ssize_t got = ::pread(fd_, bytes, left, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failure_ = "cannot read back a temporary file in " + directory_ + " (" +
                 std::strerror(got < 0 ? errno : EIO) + ")";
      reader.buffer.clear();
      return false;
    }
    bytes += got;
    left -= static_cast<std::size_t>(got);
    offset += got;
  }
  reader.nextInFile += n;
  return true;
}

bool MatchSpool::pull(Match& match) {
  if (heap_.empty()) return false;
  const auto later = [this](std::size_t a, std::size_t b) {
    return matchBefore(readers_[b].buffer[readers_[b].at], readers_[a].buffer[readers_[a].at]);
  };
  // This only moves the earliest reader to the back. It must be refilled before push_heap, which
  // compares its next match.
  std::pop_heap(heap_.begin(), heap_.end(), later);
  RunReader& reader = readers_[heap_.back()];
  match = reader.buffer[reader.at++];
  if (!fill(reader)) {
    // With the heap empty, every later call returns false too.
    heap_.clear();
    return false;
  }
  if (reader.at < reader.buffer.size()) {
    std::push_heap(heap_.begin(), heap_.end(), later);
  } else {
    heap_.pop_back();
  }
  return true;
}

bool MatchSpool::next(Match& match) {
  // The same pair comes twice where two segments of one target's cone meet
  // in a record unit.
  do {
    // Comparing with the last match is enough, as equal pairs with equal distances come out next
    // to each other.
    if (!pull(match)) return false;
  } while (haveLast_ && sameStar(match, last_));
  last_ = match;
  haveLast_ = true;
  return true;
}

}  // namespace vesk
