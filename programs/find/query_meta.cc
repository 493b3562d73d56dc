#include "find/query_meta.h"

namespace vesk {

std::vector<MetaEntry> queryMeta(const FindOptions& options) {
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
  if (const std::optional<TargetSource>& targets = options.targets) {
    facts.targets = targets->path;
    facts.raColumn = targets->raColumn;
    facts.decColumn = targets->decColumn;
    facts.nameColumn = targets->nameColumn;
    facts.radiusColumn = targets->radiusColumn;
    facts.radiusDeg = targets->radiusDeg;
  }
  facts.nearest = options.nearest;
  facts.unmatched = options.unmatched;
  return queryMeta(facts);
}

}  // namespace vesk
