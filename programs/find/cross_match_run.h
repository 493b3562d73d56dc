#pragma once

#include <cstdint>

#include "find/find_options.h"
#include "find/search/find_catalogue.h"
#include "search/star_batch.h"
#include "tablein/target_table.h"
#include "tableout/table_writer.h"

namespace vesk {

// Reads the target list that options name, with the threads asked for (all
// the processor's cores by default); bad rows passed over are counted on the
// error stream: "vesk-find: FILE: 3 bad rows passed over (the first: line 7,
// ...)". Ends the run when the list cannot be read or holds more than
// mostTargets targets.
TargetTable readCrossMatchTargets(const FindOptions& options);

// A whole cross-match as options describe it: matches targets against the
// catalogue with the threads asked for (progress on the error stream when
// it is a terminal) and writes the table to sink in options' format; with
// chart, hands it every batch of rows too, once sink has taken it (a sink
// of nullptr: the rows go to chart alone). Ends the run, with nothing
// written to sink, when the catalogue cannot be read or the temporary file
// of the matches fails.
// Gives the targets read, those matched (with a star within their radius)
// and the rows written.
struct CrossMatchCounts {
  std::int64_t targets = 0;
  std::int64_t matched = 0;
  std::int64_t rows = 0;
};
CrossMatchCounts crossMatchTable(const FindOptions& options, const FindCatalogue& catalogue,
                                 const TargetTable& targets, TextSink* sink,
                                 StarSink* chart = nullptr);

}  // namespace vesk
