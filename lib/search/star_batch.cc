/*
 * Empties a batch for reuse and fills its optional columns of offsets and galactic coordinates,
 * rebuilding each star's record from the ra, spd and magWord columns, which must be filled first.
 */
#include "search/star_batch.h"

#include "sky/galactic.h"
#include "sky/offsets.h"

namespace vesk {

namespace {

StarRecord recordOf(const StarBatch& batch, std::size_t i) {
  return StarRecord{batch.ra[i], batch.spd[i], batch.magWord[i]};
}

}  // namespace

// Leaves sequence as it is.
void StarBatch::clear() {
  ids.clear();
  ra.clear();
  spd.clear();
  magWord.clear();
  distArcsec.clear();
  paDeg.clear();
  draArcsec.clear();
  ddecArcsec.clear();
  glonDeg.clear();
  glatDeg.clear();
  targets.clear();
  nMatches.clear();
  distNextArcsec.clear();
  prepared.clear();
}

void addOffsets(StarBatch& batch, std::size_t first, std::size_t last, double centreRaDeg,
                double centreDecDeg) {
  // Sizing for the whole batch keeps what earlier calls filled, so rows 0 to 2 and 2 to 5 can take
  // different centres; last must not exceed size().
  batch.draArcsec.resize(batch.size());
  batch.ddecArcsec.resize(batch.size());
  for (std::size_t i = first; i < last; ++i) {
    const StarOffsets offsets = offsetsFrom(centreRaDeg, centreDecDeg, recordOf(batch, i));
    batch.draArcsec[i] = offsets.draArcsec;
    batch.ddecArcsec[i] = offsets.ddecArcsec;
  }
}

void addGalactic(StarBatch& batch) {
  batch.glonDeg.resize(batch.size());
  batch.glatDeg.resize(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Galactic galactic = galacticOf(recordOf(batch, i));
    batch.glonDeg[i] = galactic.lonDeg;
    batch.glatDeg[i] = galactic.latDeg;
  }
}

}  // namespace vesk
