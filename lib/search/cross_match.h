#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "search/catalogue.h"
#include "search/cross_match_request.h"
#include "search/match_target.h"
#include "search/search_status.h"
#include "search/star_batch.h"
#include "search/star_order.h"
#include "search/star_search.h"
#include "search/zone_sweep.h"

// The cross-match of a list of targets with the catalogue, as a library: in
// one pass, the ranges of records around the targets' cones are read once
// from each zone and swept once, stripe by stripe of declination, against
// the targets whose cones can hold them; the matches go through a sort that
// spills to a temporary file and come out to a sink in batches, as a
// search's rows do. Nothing is printed and the process is never ended.

namespace vesk {

// The targets a cross-match takes at most: they are numbered in 32 bits.
inline constexpr std::size_t mostTargets = 0xFFFFFFFFu;

// Finds for every target the stars that the cone search of its position
// and radius finds (runSearch with a cone: the same pieces, the same
// limits, the same distance, a star on the circle inside), those strictly
// brighter than the magnitude limit when there is one, and hands the pairs
// that request's mode keeps to sink in batches (MatchSelection): target by
// target in the order of the list, each target's stars by distance, then
// id, each pair once. Every batch has its targets column (the target's
// index in the list) and its distances and position angles, measured from
// the target (with offsets, its offsets from the target too; with galactic,
// the star's galactic coordinates; with measures, its targets' measures); a
// target without a star has a row of its own with unmatched or
// unmatchedOnly, of id 0 (and
// every star column 0). What is found does not depend on the threads. The
// zones that need no disk are read first, then each disk's zones (hooks'
// requestDisk asked once per disk, before its first zone); progress counts
// the zones done and the pairs found so far. Gives the first failure of
// the catalogue in zone and file order whatever the threads, before any
// row is handed over; a failure of the temporary file, which stops every
// thread at once (a failure to read it back may come after rows were
// handed over); cancelled or stopped as a search is; and a request failure
// for more than mostTargets targets. A std::bad_alloc of any thread is
// thrown again from here once every thread has stopped.
SearchSummary runCrossMatch(const Catalogue& catalogue, const std::vector<Target>& targets,
                            const CrossMatchRequest& request, StarSink& sink,
                            const SearchHooks& hooks = {});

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

// The records that runCrossMatch reads for targets with request, in the
// order it reads them (pieces of work one after the other), found as it
// finds them (each zone's table loaded and its star file searched), into
// reads. Asks for no disk. Gives the failures of runCrossMatch's catalogue.
SearchStatus plannedReads(const Catalogue& catalogue, const std::vector<Target>& targets,
                          const CrossMatchRequest& request, std::vector<PlannedRead>& reads);

}  // namespace vesk
