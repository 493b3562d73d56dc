#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "table/star_columns.h"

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

// Holds matches in memory up to a bound and, beyond it, writes them to a
// temporary file as sorted runs (in TMPDIR, else /tmp; removed from its
// directory as soon as it is made, so that nothing stays behind however the
// run ends), then gives them back merged into one sorted sequence, each
// (target, star) pair once. add may be called from several threads at
// once, and each sorts and writes the runs it fills itself, while the
// others go on adding; finish and next from one thread, after every add.
class MatchSpool {
 public:
  // memoryBytes: the matches held in memory before they are written out;
  // threads: the threads that add at once, and that finish sorts with (the
  // memory is shared among them, a run at most memoryBytes / threads).
  explicit MatchSpool(std::size_t memoryBytes = std::size_t{32} << 20, int threads = 1);
  ~MatchSpool();
  MatchSpool(const MatchSpool&) = delete;
  MatchSpool& operator=(const MatchSpool&) = delete;

  // Takes every match of batch and empties it. Gives false once the
  // temporary file has failed (what is added then is dropped; finish says
  // why).
  bool add(std::vector<Match>& batch);

  // Readies the matches for next. Gives an empty text, or what went wrong
  // with the temporary file in words ("cannot write a temporary file in
  // /tmp (No space left on device)").
  std::string finish();

  // The next match in order; false after the last, and when the temporary
  // file cannot be read back (failure then says why).
  bool next(Match& match);
  const std::string& failure() const { return failure_; }

  // Runs written to the temporary file so far.
  std::size_t runsWritten() const { return runs_.size(); }

 private:
  struct Run {
    std::uint64_t first;  // matches before it in the file
    std::uint64_t count;
  };
  struct RunReader;
  // Sorts run and writes it at first (in matches); gives false when the
  // write fails, failure_ then set.
  bool writeRun(std::vector<Match>& run, std::uint64_t first);
  bool openFile();
  void fail(const std::string& failure);
  bool fill(RunReader& reader);
  bool pull(Match& match);

  std::mutex mutex_;
  int threads_;
  std::size_t capacity_;  // matches held in memory before a run is written
  std::vector<Match> held_;
  int fd_ = -1;
  std::string directory_;
  std::string failure_;
  bool failed_ = false;
  std::vector<Run> runs_;
  std::uint64_t written_ = 0;

  // Reading: the runs of the file and what is still held, merged.
  std::vector<RunReader> readers_;
  std::vector<std::size_t> heap_;  // readers, the one with the first match on top
  bool haveLast_ = false;
  Match last_{};
};

}  // namespace vesk
