/*
 * Gathers matches from several threads in one shared buffer, writes it out as a run each time it
 * fills, and merges the runs with the remainder into one ordered sequence. Adding threads share
 * held_ and failure_ under mutex_; finish reads both without the lock, so every add must have
 * returned before it. next reads the merge that finish starts.
 */
#include "search/match_spool.h"

#include <algorithm>

#include "search/job_threads.h"

namespace vesk {

namespace {

bool sameStar(const Match& a, const Match& b) {
  return a.target == b.target && starId(a.star) == starId(b.star);
}

}  // namespace

bool matchBefore(const Match& a, const Match& b) {
  if (a.target != b.target) return a.target < b.target;
  if (a.star.distArcsec != b.star.distArcsec) return a.star.distArcsec < b.star.distArcsec;
  return starId(a.star) < starId(b.star);
}

// A run holds at least one match, however small memoryBytes is. At 48 bytes a match, 32 MiB gives
// runs of 699050 for one thread and 174762 for each of four.
MatchSpool::MatchSpool(std::size_t memoryBytes, int threads, std::string directory)
    : threads_(std::max(threads, 1)),
      capacity_(std::max<std::size_t>(
          memoryBytes / sizeof(Match) / static_cast<std::size_t>(threads_), 1)),
      memoryBytes_(memoryBytes),
      file_(std::move(directory)),
      runs_(file_) {}

SearchStatus MatchSpool::failure() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

SearchStatus MatchSpool::add(std::vector<Match>& batch) {
  std::size_t i = 0;
  while (i < batch.size()) {
    std::vector<Match> run;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_.ok()) break;
      // A full held_ is swapped out under this same lock, so the difference is at least 1. With
      // capacity_ 40, held_ empty and one thread, a batch of 97 goes in as 40, 40 and 17.
      const std::size_t n = std::min(batch.size() - i, capacity_ - held_.size());
      held_.insert(held_.end(), batch.begin() + static_cast<std::ptrdiff_t>(i),
                   batch.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
      if (held_.size() < capacity_) continue;
      // Sorted and written outside the lock, while the others go on.
      run.swap(held_);
      held_.reserve(capacity_);
    }
    const SearchStatus written = runs_.spill(run);
    if (!written.ok()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The first failure is kept, whichever thread meets another later.
      if (failure_.ok()) failure_ = written;
      failed_ = true;
      break;
    }
  }
  batch.clear();
  return failure();
}

SearchStatus MatchSpool::finish() {
  if (!failure_.ok()) return failure_;
  // What is still held, sorted in parts on every thread, as runs in memory.
  const std::size_t parts =
      std::clamp<std::size_t>(held_.size() / 4096, 1, static_cast<std::size_t>(threads_));
  std::vector<std::vector<Match>> pieces(parts);
  for (std::size_t p = 0; p < parts; ++p) {
    pieces[p].assign(held_.begin() + static_cast<std::ptrdiff_t>(held_.size() * p / parts),
                     held_.begin() + static_cast<std::ptrdiff_t>(held_.size() * (p + 1) / parts));
  }
  std::vector<Match>().swap(held_);
  (void)runJobs(
      threads_, parts,
      [&](int, std::size_t p) {
        runs_.keep(std::move(pieces[p]));
        return true;
      },
      {}, nullptr);
  // Half the memory is shared among the spilled runs as read room; the 1 avoids dividing by zero
  // when none was spilled. For 32 MiB, 100 runs get 3495 matches each.
  const std::size_t runs = std::max<std::size_t>(runs_.runsSpilled(), 1);
  const std::size_t readRows =
      std::clamp<std::size_t>(memoryBytes_ / 2 / sizeof(Match) / runs, 16, 8192);
  haveLast_ = false;
  return runs_.startMerge(readRows);
}

bool MatchSpool::next(Match& match) {
  // The same pair comes twice where two segments of one target's cone meet
  // in a record unit.
  do {
    if (!runs_.next(match)) return false;
  } while (haveLast_ && sameStar(match, last_));
  // Copies of a pair at equal distance sort side by side, so remembering one match is enough to
  // drop them.
  last_ = match;
  haveLast_ = true;
  return true;
}

}  // namespace vesk
