#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The rows of a search as it hands them over: columns of a batch of stars,
// and the sink that takes the batches.

namespace vesk {

// Up to a search's batch size of stars, as columns of the same length, one
// entry a star. Every star's id, position and magnitude word are there; its
// distance and position angle from the centre, its offsets from it and its
// galactic coordinates only when the search was asked for them (else those
// columns are empty).
struct StarBatch {
  // The batch's place among the batches handed over: 0, 1, 2, ...
  std::uint64_t sequence = 0;
  // zone index x 1,000,000,000 + record number in the zone's star file
  // (from 1): starZone and starRecord take it apart.
  std::vector<std::int64_t> ids;
  // The record's words in host order: right ascension and south polar
  // distance in units of 1/360000 degree, the magnitude word.
  std::vector<std::int32_t> ra;
  std::vector<std::int32_t> spd;
  std::vector<std::int32_t> magWord;
  std::vector<double> distArcsec;  // from the centre, as separationFrom gives it
  std::vector<double> paDeg;       // east of north, 0 <= pa < 360
  std::vector<double> draArcsec;   // offsetsFrom the centre: east positive
  std::vector<double> ddecArcsec;  // north positive
  std::vector<double> glonDeg;     // galacticOf the star
  std::vector<double> glatDeg;
  // A cross-match's: the target of each row, by its index in the list
  // (from 0); empty for a search. A row of id 0 is a target without a star.
  std::vector<std::uint64_t> targets;
  // A cross-match asked for its measures (CrossMatchRequest::measures):
  // for each row, the stars within its target's radius, and the distance
  // from the target to the second nearest of them (NaN when there are fewer
  // than two); empty otherwise.
  std::vector<std::int64_t> nMatches;
  std::vector<double> distNextArcsec;
  // Room for what a sink's prepare makes of the batch (vesk-find: the rows'
  // bytes); the search only empties it.
  std::string prepared;

  std::size_t size() const { return ids.size(); }
  void clear();
};

// Fills the batch's offsets of its rows first to last (not included) from a
// centre (degrees), making room for every row.
void addOffsets(StarBatch& batch, std::size_t first, std::size_t last, double centreRaDeg,
                double centreDecDeg);
// Fills every row's galactic coordinates.
void addGalactic(StarBatch& batch);

constexpr std::int32_t starZone(std::int64_t id) {
  return static_cast<std::int32_t>(id / 1000000000);
}
constexpr std::int64_t starRecord(std::int64_t id) {
  return id % 1000000000;
}

// Where a search's rows go. The search calls prepare for every batch as
// soon as the batch is complete, on any of its threads and for several
// batches at once, and then take for each batch in the search's order, one
// batch at a time, on the thread that runs the search. A batch is the
// sink's only during these calls: the search reuses it afterwards.
class StarSink {
 public:
  virtual ~StarSink() = default;
  // Work that can be done on any thread, such as formatting the rows into
  // batch.prepared. Must not throw anything but std::bad_alloc (which ends
  // the search and is thrown again from the search's call).
  virtual void prepare(StarBatch& batch) { (void)batch; }
  // The batch in its turn; false stops the search (SearchFailure::stopped).
  virtual bool take(StarBatch& batch) = 0;
};

}  // namespace vesk
