#pragma once

#include "find/find_options.h"
#include "find/search/find_catalogue.h"
#include "find/tables/table_writer.h"

namespace vesk {

// A whole cross-match as options describe it: reads the target list (bad
// rows passed over are counted on the error stream: "vesk-find: FILE: 3 bad
// rows passed over (the first: line 7, ...)"), matches it against the
// catalogue with the threads asked for (all the processor's cores by
// default; progress on the error stream when it is a terminal) and writes
// the table to sink in options' format. Ends the run, with nothing written
// to sink, when the target list or the catalogue cannot be read, or the
// temporary file of the matches fails.
void crossMatchTable(const FindOptions& options, const FindCatalogue& catalogue, TextSink& sink);

}  // namespace vesk
