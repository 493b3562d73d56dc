/*
 * Turns a parsed command line into the facts from which a table's meta entries are made.
 * queryFactsOf copies the options and touches no file; addCatalogueDigest then fills in the
 * digest, a separate step because it needs an opened catalogue. The queryMeta here goes straight
 * from options to entries, so its result carries neither a digest nor a count of rows found.
 */
#include "find/query_meta.h"

#include "catalogue/catalogue_format.h"
#include "catalogue/manifest.h"
#include "cli/program_frame.h"
#if VESK_FIND_DIGEST
#include "digest/catalogue_digest.h"
#endif

namespace vesk {

QueryFacts queryFactsOf(const FindOptions& options) {
  QueryFacts facts;
  facts.program = std::string(findName);
  facts.shape = options.shape;
  facts.raDeg = options.raDeg;
  facts.decDeg = options.decDeg;
  facts.sizeDeg = options.sizeDeg;
  facts.magLimit = options.magLimit;
  facts.band = options.band;
  facts.sort = options.sort;
  facts.maxRows = options.maxRows;
  facts.catalogueDir = options.catalogueDir;
  // Without a target list these facts keep their defaults.
  if (const std::optional<TargetSource>& targets = options.targets) {
    facts.targets = targets->path;
    facts.raColumn = targets->raColumn;
    facts.decColumn = targets->decColumn;
    facts.nameColumn = targets->nameColumn;
    facts.radiusColumn = targets->radiusColumn;
    facts.radiusDeg = targets->radiusDeg;
  }
  facts.match = options.match;
  facts.unmatched = options.unmatched;
  facts.unmatchedOnly = options.unmatchedOnly;
  return facts;
}

void addCatalogueDigest(QueryFacts& facts, const Catalogue& catalogue) {
#if VESK_FIND_DIGEST
  const CatalogueDigest digest =
      catalogueDigest(catalogue.configurationPath(), catalogue.manifestPath());
  if (!digest.failure.empty()) failRun(digest.failure);
  facts.catalogueSha256 = digest.sha256;
  // Names the file the digest was made from, since the same catalogue gives another value from its
  // manifest than from its configuration.
  facts.catalogueSha256Of = std::string(
      digest.source == DigestSource::manifest ? manifestFileName : configurationFileName);
#else
  (void)facts;
  (void)catalogue;
#endif
}

std::vector<MetaEntry> queryMeta(const FindOptions& options) {
  return queryMeta(queryFactsOf(options));
}

}  // namespace vesk
