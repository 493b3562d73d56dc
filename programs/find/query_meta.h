#pragma once

#include <optional>
#include <string>
#include <vector>

#include "find/find_options.h"
#include "search/catalogue.h"
#include "table/query_meta.h"

namespace vesk {

// What a table of vesk-find says of its search (program "vesk-find").
QueryFacts queryFactsOf(const FindOptions& options);

// The catalogue named by its content in facts (catalogueDigest), when
// vesk-find is built with OpenSSL (else nothing); a digest that cannot be
// made ends the run with status 1, naming the file.
void addCatalogueDigest(QueryFacts& facts, const Catalogue& catalogue);

// The entries of queryFactsOf(options). crossMatchTable adds target_count
// (NTARGETS), the targets read, and with --skip-bad-rows bad_rows
// (BADROWS), the rows passed over.
std::vector<MetaEntry> queryMeta(const FindOptions& options);

}  // namespace vesk
