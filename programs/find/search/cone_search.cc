/*
 * Runs the library's search with the shape forced to a cone and gathers its batches into one
 * vector. findCone hands runSearch a sink that appends the stars of each batch in turn; a failed
 * status ends the run before the vector is returned.
 */
#include "find/search/cone_search.h"

#include "search/star_search.h"

namespace vesk {

namespace {

class GatheredStars : public StarSink {
 public:
  explicit GatheredStars(std::vector<FoundStar>& stars) : stars_(stars) {}
  bool take(StarBatch& batch) override {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      stars_.push_back({{batch.ra[i], batch.spd[i], batch.magWord[i]},
                        starZone(batch.ids[i]),
                        starRecord(batch.ids[i]),
                        batch.distArcsec[i],
                        batch.paDeg[i]});
    }
    return true;
  }

 private:
  std::vector<FoundStar>& stars_;
};

}  // namespace

std::vector<FoundStar> findCone(const SearchQuery& query, const FindCatalogue& catalogue) {
  SearchRequest request;
  request.query = query;
  request.query.shape = SearchShape::cone;
  // GatheredStars reads both columns for every star it takes, so both are requested here.
  request.distances = true;
  request.positionAngles = true;
  std::vector<FoundStar> stars;
  GatheredStars sink(stars);
  const SearchSummary summary = runSearch(catalogue.catalogue(), request, sink);
  if (!summary.status.ok()) endWithSearchFailure(summary.status);
  return stars;
}

}  // namespace vesk
