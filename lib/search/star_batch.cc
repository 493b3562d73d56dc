#include "search/star_batch.h"

namespace vesk {

void StarBatch::clear() {
  ids.clear();
  ra.clear();
  spd.clear();
  magWord.clear();
  distArcsec.clear();
  paDeg.clear();
  targets.clear();
  prepared.clear();
}

}  // namespace vesk
