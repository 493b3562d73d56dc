#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "catalogue/catalogue_format.h"
#include "find/crossmatch/match_spool.h"
#include "find/crossmatch/target_list.h"
#include "find/search/find_catalogue.h"
#include "find/search/star_order.h"

// Matching a list of targets against the catalogue in one pass: every bin
// of a zone that some target's cone touches is read once, and swept once
// against all the targets that touch it.

namespace vesk {

struct CrossMatchSettings {
  std::optional<double> magLimit;
  MagnitudeBand band = MagnitudeBand::combined;
  int threads = 1;  // parts of zones read and matched at once
  // Each thread's read buffer, in records (768 KB).
  std::int64_t bufferRecords = std::int64_t{1} << 16;
  // Records of one piece of work: a thread takes the next piece when it is
  // done with one.
  std::int64_t pieceRecords = std::int64_t{1} << 20;
  // A line on the error stream, rewritten as the work goes on, once it has
  // lasted a second: zones done of zones touched, stars matched.
  bool progress = false;
};

// For each zone index, the bins (1 to 96, at [bin - 1]) that some target's
// cone reads: the bins of the pieces of planCone for it. Worked out on up to
// threads threads.
using TouchedBins = std::array<std::array<bool, binCount>, zoneCount>;
TouchedBins touchedBins(const std::vector<Target>& targets, int threads = 1);

// Finds, for every target, the stars that the cone search of its position
// and radius would find (the same enclosing box, the same distance from
// ERFA, a star on the circle inside), those brighter than the magnitude
// limit when there is one, and adds each (target, star) pair to spool, with
// dist and pa measured from the target. What is found does not depend on
// the number of threads. Zones that need no disk come first, then each
// disk's zones, each disk asked for once; every zone's table is loaded
// once. When the catalogue cannot be read the run ends as FindCatalogue
// ends it, for the first failure in zone and file order whatever the
// number of threads (a failed temporary file: status 1 and "vesk-find: "
// and the cause).
void crossMatch(const TargetList& targets, const FindCatalogue& catalogue,
                const CrossMatchSettings& settings, MatchSpool& spool);

}  // namespace vesk
