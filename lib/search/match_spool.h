#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "search/found_star.h"
#include "search/search_status.h"
#include "search/sorted_runs.h"
#include "search/temporary_file.h"

// The matches of a cross-match, gathered from every thread and given back
// in the order of the output.

namespace vesk {

// A star within a target's radius; dist and pa are measured from the
// target.
struct Match {
  std::uint64_t target;  // the target's index in the target list, from 0
  FoundStar star;
};

// Whether a comes before b in the output: by target, then distance, then
// star id.
bool matchBefore(const Match& a, const Match& b);
struct MatchBefore {
  bool operator()(const Match& a, const Match& b) const { return matchBefore(a, b); }
};

// Holds matches in memory up to a bound and, beyond it, writes them to a
// temporary file as sorted runs (TemporaryFile: nothing stays behind
// however the run ends), then gives them back merged into one sorted
// sequence, each (target, star) pair once. add may be called from several
// threads at once: each sorts and writes the runs it fills itself, while
// the others go on adding. finish and next from one thread, after every
// add.
class MatchSpool {
 public:
  // memoryBytes: the matches held in memory before they are written out;
  // threads: the threads that add at once, and that finish sorts on (the
  // memory is shared among them, a run at most memoryBytes / threads);
  // directory: the temporary file's (empty: TMPDIR, else /tmp).
  explicit MatchSpool(std::size_t memoryBytes = std::size_t{32} << 20, int threads = 1,
                      std::string directory = {});

  // Takes every match of batch and empties it. Gives the temporary file's
  // failure once there is one ("cannot write a temporary file in DIR
  // (CAUSE)"); what is added then is dropped.
  SearchStatus add(std::vector<Match>& batch);
  // Whether the temporary file has failed: for threads to stop at once.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  // Readies the matches for next: what is held is sorted in parts on the
  // threads. Gives the file's failure, if any.
  SearchStatus finish();

  // The next match in order; false after the last, and when the temporary
  // file cannot be read back (status then says why).
  bool next(Match& match);
  const SearchStatus& status() const { return runs_.status(); }

  // Runs written to the temporary file so far.
  std::size_t runsWritten() const { return runs_.runsSpilled(); }

  // The temporary file whose name could not be removed, in words
  // (TemporaryFile::leftBehind); else empty.
  const std::string& leftBehind() const { return file_.leftBehind(); }
  // Matches taken so far, each pair as often as it came (after finish).
  std::uint64_t rowCount() const { return runs_.rowCount(); }

 private:
  SearchStatus failure();

  int threads_;
  std::size_t capacity_;  // matches held before a run is written
  std::size_t memoryBytes_;
  TemporaryFile file_;
  SortedRuns<Match, MatchBefore> runs_;
  std::mutex mutex_;
  std::vector<Match> held_;
  std::atomic<bool> failed_{false};
  SearchStatus failure_;
  bool haveLast_ = false;
  Match last_{};
};

}  // namespace vesk
