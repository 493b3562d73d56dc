#include "find/cross_match_run.h"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

#include "cli/program_frame.h"
#include "find/crossmatch/cross_match.h"
#include "find/crossmatch/cross_match_table.h"
#include "find/crossmatch/match_spool.h"
#include "find/crossmatch/read_targets.h"
#include "find/crossmatch/target_list.h"
#include "find/query_meta.h"
#include "find/tables/table_writers.h"
#include "text/out_stream.h"
#include "text/run_end.h"

namespace vesk {

void crossMatchTable(const FindOptions& options, const FindCatalogue& catalogue, TextSink& sink) {
  const int threads = options.threads > 0
                          ? options.threads
                          : static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  const TargetList targets = readTargets(*options.targets, threads);
  // The matching numbers the targets in 32 bits.
  constexpr std::size_t mostTargets = std::numeric_limits<std::uint32_t>::max();
  if (targets.size() > mostTargets) {
    failRun(options.targets->path + ": more than " + std::to_string(mostTargets) +
            " targets (split the list)");
  }
  if (targets.skippedRows > 0) {
    const std::string note = std::string(findName) + ": " + options.targets->path + ": " +
                             std::to_string(targets.skippedRows) +
                             (targets.skippedRows == 1 ? " bad row" : " bad rows") +
                             " passed over (the first: " + targets.firstSkipped + ")\n";
    (void)writeFully(STDERR_FILENO, note.data(), note.size());
  }

  CrossMatchSettings settings;
  settings.magLimit = options.magLimit;
  settings.band = options.band;
  settings.threads = threads;
  settings.nearest = options.nearest;
  settings.progress = ::isatty(STDERR_FILENO) == 1;
  MatchSpool spool(std::size_t{32} << 20, threads);
  crossMatch(targets, catalogue, settings, spool);
  if (const std::string failure = spool.finish(); !failure.empty()) {
    failRun(failure);
  }

  std::vector<MetaEntry> meta = queryMeta(options);
  meta.push_back(integerEntry("target_count", "NTARGETS", static_cast<std::int64_t>(targets.size()),
                              "the targets read"));
  if (options.targets->skipBadRows) {
    meta.push_back(
        integerEntry("bad_rows", "BADROWS", targets.skippedRows, "the rows passed over"));
  }
  const std::unique_ptr<TableWriter> writer = makeTableWriter(options.format, sink);
  const std::string failure = writeCrossMatch(targets, spool, options.columns, std::move(meta),
                                              {options.nearest, options.unmatched}, *writer);
  if (!failure.empty()) failRun(failure);
}

}  // namespace vesk
