#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "find/crossmatch/match_spool.h"
#include "find/crossmatch/target_list.h"
#include "find/crossmatch/zone_sweep.h"
#include "find/search/find_catalogue.h"
#include "find/search/star_order.h"

// Matching a list of targets against the catalogue in one pass: of every
// zone, the ranges of records around the targets' cones are read once and
// swept once, stripe by stripe of declination, against the targets whose
// cones can hold them.

namespace vesk {

struct CrossMatchSettings {
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
  int threads = 1;  // pieces of zones read and matched at once
  // Each thread's read buffer, in records (768 KB).
  std::int64_t bufferRecords = std::int64_t{1} << 16;
  // Records of one piece of work at most: a thread takes the next piece
  // when it is done with one. Pieces are cut smaller where that shares the
  // work among the threads better.
  std::int64_t pieceRecords = std::int64_t{1} << 20;
  // Ranges of records less than so many records apart are read as one.
  std::int64_t mergeGapRecords = 4096;
  // Only the nearest star of each target is wanted: the others are not
  // kept.
  bool nearest = false;
  SweepMethod method = SweepMethod::best;
  // A line on the error stream, rewritten as the work goes on, once it has
  // lasted a second: zones done of zones touched, stars matched.
  bool progress = false;
};

// For each zone index, the bins (1 to 96, at [bin - 1]) that some target's
// cone reads: the bins of the pieces of planCone for it. Worked out on up to
// threads threads.
using TouchedBins = std::array<std::array<bool, binCount>, zoneCount>;
TouchedBins touchedBins(const std::vector<Target>& targets, int threads = 1);

// Records of a zone's star file that a cross-match reads.
struct PlannedRead {
  int zoneIndex;
  std::int64_t position;  // records ahead of the first in the file
  std::int64_t count;
};

// The records that crossMatch reads for targets with settings, in the
// order it reads them (pieces of work one after the other), found as it
// finds them; each zone's table is loaded and its star file searched. Ends
// the run as crossMatch does when the catalogue cannot be read; asks for no
// disk.
std::vector<PlannedRead> plannedReads(const TargetList& targets, const FindCatalogue& catalogue,
                                      const CrossMatchSettings& settings);

// Finds, for every target, the stars that the cone search of its position
// and radius would find (the same enclosing box, the same distance from
// ERFA, a star on the circle inside), those brighter than the magnitude
// limit when there is one, and adds each (target, star) pair to spool, with
// dist and pa measured from the target (with settings.nearest, only pairs
// that can be the nearest of their target: at least the nearest). What is
// found does not depend on the number of threads. Zones that need no disk
// come first, then each disk's zones, each disk asked for once; every
// zone's table is loaded once. When the catalogue cannot be read the run
// ends as FindCatalogue ends it, for the first failure in zone and file
// order whatever the number of threads. When the spool fails (its
// temporary file cannot be written), every thread stops at once and
// crossMatch returns; spool.finish() then says why.
void crossMatch(const TargetList& targets, const FindCatalogue& catalogue,
                const CrossMatchSettings& settings, MatchSpool& spool);

}  // namespace vesk
