#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "search/star_order.h"
#include "search/zone_sweep.h"

namespace vesk {

// Which of each target's stars a cross-match gives.
enum class MatchMode {
  all,      // every star within its radius
  nearest,  // the nearest of them
  // Pairs in which every target and every star comes once at most: every
  // pair within the radius taken by increasing distance (then target, then
  // star id), each kept when neither its target nor its star is in a pair
  // kept before it.
  symmetric,
};

struct CrossMatchRequest {
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
  MatchMode match = MatchMode::all;
  bool unmatched = false;      // also a row for each target without a star
  bool unmatchedOnly = false;  // only those rows
  // Each row's measures of its target's matches (StarBatch::nMatches and
  // distNextArcsec), which count every star within the radius whatever the
  // mode keeps.
  bool measures = false;
  bool offsets = false;          // the batches' draArcsec and ddecArcsec, from the target
  bool galactic = false;         // the batches' glonDeg and glatDeg
  int threads = 0;               // 0: one per processor core this process may use
  std::size_t batchRows = 8192;  // the most rows of a batch
  // Matches held in memory (48 bytes each), shared among the threads,
  // before they go to the temporary file as sorted runs.
  std::size_t spoolMemoryBytes = std::size_t{32} << 20;
  std::string temporaryDirectory;  // the runs: empty: TMPDIR, else /tmp

  // How the work is cut (for tests and benchmarks).
  // Each thread's read buffer, in records (768 KB).
  std::int64_t bufferRecords = std::int64_t{1} << 16;
  // Records of one piece of work at most: a thread takes the next piece
  // when it is done with one. Pieces are cut smaller where that shares the
  // work among the threads better.
  std::int64_t pieceRecords = std::int64_t{1} << 20;
  // Ranges of records less than so many records apart are read as one.
  std::int64_t mergeGapRecords = 4096;
  SweepMethod method = SweepMethod::best;
};

}  // namespace vesk
