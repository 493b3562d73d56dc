#pragma once

#include <string>
#include <vector>

#include "find/find_options.h"
#include "table/query_meta.h"

namespace vesk {

// The entries that describe vesk-find's search (queryMeta of its facts,
// program "vesk-find"). crossMatchTable adds target_count (NTARGETS), the
// targets read, and with --skip-bad-rows bad_rows (BADROWS), the rows
// passed over.
std::vector<MetaEntry> queryMeta(const FindOptions& options);

}  // namespace vesk
